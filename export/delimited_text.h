// Delimited text as both exports write it: UTF-8 with a byte-order mark (so
// that spreadsheets on Windows do not guess a legacy code page), minimal
// quoting, and the platform's line terminator after every line.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/failure.h"

namespace quorvel {

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

#ifdef _WIN32
inline constexpr std::string_view kLineTerminator = "\r\n";
#else
inline constexpr std::string_view kLineTerminator = "\n";
#endif

// Appends field to out, enclosed in double quotes (inner quotes doubled) only
// when it holds the separator, a double quote, a CR or an LF.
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
// string. The first failure (cannot create, cannot write, cannot close) is
// kept and every later call does nothing, so callers check once, at close().
class DelimitedTextFile {
 public:
  // Creates or replaces path and starts it with the byte-order mark.
  DelimitedTextFile(std::string path, char separator);

  template <typename Fields>
  void write_line(const Fields& fields) {
    if (failure_) return;
    append_line(buffer_, fields, separator_);
    if (buffer_.size() >= kFlushThreshold) flush();
  }

  // Writes what is buffered and closes the file; returns the first failure,
  // or nullopt when every byte reached the file.
  std::optional<Failure> close();

 private:
  static constexpr std::size_t kFlushThreshold = 1 << 20;

  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  void flush();
  void fail_with_errno(int error_number);

  std::string path_;
  char separator_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::string buffer_;
  std::optional<Failure> failure_;
};

}  // namespace quorvel
