// Delimited text as both exports write it: UTF-8 with a byte-order mark (so
// that spreadsheets on Windows do not guess a legacy code page), minimal
// quoting, and the platform's line terminator after every line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/failure.h"
#include "core/io/save_file.h"

namespace quorvel {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

#ifdef _WIN32
inline constexpr std::string_view kLineTerminator = "\r\n";
#else
inline constexpr std::string_view kLineTerminator = "\n";
#endif

// Whether a text cell that a spreadsheet opening the file would take for a
// formula (it starts with "=", "+", "-" or "@") is written exactly, or behind
// an apostrophe, which spreadsheets read as "this is text". Numbers are never
// guarded: a negative number stays a number.
enum class FormulaGuard { off, apostrophe };

// text as a text cell is written under guard.
std::string guarded_text(std::string_view text, FormulaGuard guard);

// The separator a table file's name asks for: commas for ".csv", tabs for
// any other text file.
inline char separator_for_path(std::string_view path) { return path.ends_with(".csv") ? ',' : '\t'; }

// Appends field to out, enclosed in double quotes (inner quotes doubled) only
// when it holds the separator, a double quote, a CR or an LF. Bytes that are
// not UTF-8 (a Latin-1 file name) become U+FFFD, as in a workbook: the file
// promises UTF-8 with its byte-order mark.
void append_field(std::string& out, std::string_view field, char separator);

// Appends one line: the fields joined by separator, then the terminator.
template <typename Fields>
void append_line(std::string& out, const Fields& fields, char separator) {
  bool first = true;
  for (const auto& field : fields) {
    if (!first) out += separator;
    append_field(out, field, separator);
    first = false;
  }
  out += kLineTerminator;
}

// A delimited text file being written. Lines collect in a buffer that goes to
// the file in large blocks, so a million-line export never exists as one
// string. The target is replaced only by a complete file (see SaveFile). The
// first failure (cannot create, cannot write, cannot sync) is kept and every
// later call does nothing, so callers check once, at close().
class DelimitedTextFile {
 public:
  // Starts the file that will replace path with the byte-order mark.
  DelimitedTextFile(std::string path, char separator);

  template <typename Fields>
  void write_line(const Fields& fields) {
    if (failure_) return;
    append_line(buffer_, fields, separator_);
    if (buffer_.size() >= kFlushThreshold) flush();
  }

  // Writes what is buffered and puts the file in place of path; returns the
  // first failure (path then untouched), or nullopt when every byte is there.
  std::optional<Failure> close();

 private:
  static constexpr std::size_t kFlushThreshold = 1 << 20;

  void flush();

  char separator_;
  std::optional<SaveFile> file_;
  std::string buffer_;
  std::optional<Failure> failure_;
};

}  // namespace quorvel
