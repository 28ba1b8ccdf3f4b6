#include "export/workbook_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <variant>
#include <vector>

#include "core/file_io.h"
#include "core/save_file.h"

namespace quorvel {

namespace {

// ---- Text cells -----------------------------------------------------------

// The first max_code_points code points of valid UTF-8.
std::string_view first_code_points(std::string_view utf8, std::size_t max_code_points) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    bool starts_code_point = (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
    if (starts_code_point && seen++ == max_code_points) return utf8.substr(0, i);
  }
  return utf8;
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Spreadsheets read "_xHHHH_" in a cell's XML as the character U+HHHH, so a
// text that holds such a sequence literally would come back changed. Writing
// its underscore as "_x005F_" (the escape for "_") keeps the text as it was.
std::string protect_literal_escapes(std::string_view text) {
  constexpr std::string_view kEscapedUnderscore = "_x005F_";
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string protected_text;
  protected_text.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool starts_escape = text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' &&
                         is_hex_digit(text[i + 2]) && is_hex_digit(text[i + 3]) &&
                         is_hex_digit(text[i + 4]) && is_hex_digit(text[i + 5]) && text[i + 6] == '_';
    if (starts_escape) {
      protected_text += kEscapedUnderscore;
    } else {
      protected_text += text[i];
    }
  }
  return protected_text;
}

// ---- The library's failures -----------------------------------------------

// libxlsxwriter's description of error, without its closing full stop.
std::string library_description(lxw_error error) {
  std::string description = lxw_strerror(error);
  if (description.ends_with('.')) description.pop_back();
  return description;
}

Failure library_failure(lxw_error error, const std::string& path) {
  return Failure{library_description(error) + ": " + path};
}

// The errors that come from a failed file operation, whose error number then
// says why; for the others errno may hold a stale, unrelated value.
bool comes_from_file_operation(lxw_error error) {
  switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
      return true;
    default:
      return false;
  }
}

// When the system said why (disk full), that leads, as it does for the text
// files; the library's words follow for the rest.
Failure library_failure(lxw_error error, int system_error, const std::string& path) {
  if (system_error == 0 || !comes_from_file_operation(error)) return library_failure(error, path);
  return Failure{system_failure(system_error, path).description + " (" + library_description(error) + ")"};
}

struct WorkbookDiscarder {
  // Frees without writing: reached only when the save has already failed.
  void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using Workbook = std::unique_ptr<lxw_workbook, WorkbookDiscarder>;

lxw_format* add_heading_format(lxw_workbook* workbook) {
  lxw_format* format = workbook_add_format(workbook);
  if (!format) return nullptr;
  format_set_bold(format);
  format_set_border(format, LXW_BORDER_THIN);
  format_set_align(format, LXW_ALIGN_CENTER);
  format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
  return format;
}

lxw_format* add_fraction_format(lxw_workbook* workbook) {
  lxw_format* format = workbook_add_format(workbook);
  // At least one decimal, as "24.0" shows; the optional ones cover every
  // digit a text form carries.
  if (format) format_set_num_format(format, "0.0##########");
  return format;
}

// ---- Reading the finished zip back ------------------------------------------

std::uint32_t little_endian(const unsigned char* bytes, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

class ZipReader {
 public:
  explicit ZipReader(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}

  bool read_at(std::uint64_t offset, unsigned char* out, std::size_t length) const {
    if (offset > size_ || length > size_ - offset) return false;
    while (length > 0) {
      const ssize_t got = ::pread(descriptor_, out, length, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      out += got;
      offset += static_cast<std::uint64_t>(got);
      length -= static_cast<std::size_t>(got);
    }
    return true;
  }
  std::uint64_t size() const { return size_; }

 private:
  int descriptor_;
  std::uint64_t size_;
};

// Counts a marker in a stream of chunks, including across their borders.
class MarkerCounter {
 public:
  explicit MarkerCounter(std::string marker) : marker_(std::move(marker)) {}
  void feed(const unsigned char* bytes, std::size_t length) {
    window_.append(reinterpret_cast<const char*>(bytes), length);
    for (std::size_t at = window_.find(marker_); at != std::string::npos; at = window_.find(marker_, at + 1)) {
      ++count_;
    }
    // Keep less than one marker, so nothing is counted twice.
    window_.erase(0, window_.size() - std::min(window_.size(), marker_.size() - 1));
  }
  std::size_t count() const { return count_; }

 private:
  std::string marker_;
  std::string window_;
  std::size_t count_ = 0;
};

struct ZipMember {
  std::string name;
  std::uint16_t method;
  std::uint32_t checksum;
  std::uint32_t compressed_size;
  std::uint32_t size;
  std::uint32_t local_header;
};

// Inflates one member, checking its size and checksum; every byte goes to
// counter when there is one. Returns what is wrong, or an empty text.
std::string check_member(const ZipReader& zip, const ZipMember& member, MarkerCounter* counter) {
  std::array<unsigned char, 30> local{};
  if (!zip.read_at(member.local_header, local.data(), local.size()) ||
      little_endian(local.data(), 4) != 0x04034b50) {
    return "no local header for " + member.name;
  }
  std::uint64_t offset = member.local_header + 30ULL + little_endian(&local[26], 2) + little_endian(&local[28], 2);
  if (member.method != 0 && member.method != Z_DEFLATED) return "unknown compression of " + member.name;

  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return "cannot inflate";
  struct StreamEnd {
    z_stream& stream;
    ~StreamEnd() { inflateEnd(&stream); }
  } stream_end{stream};

  std::vector<unsigned char> input(1 << 18);
  std::vector<unsigned char> output(1 << 18);
  std::uint64_t remaining = member.compressed_size;
  std::uint64_t produced = 0;
  uLong checksum = crc32(0, nullptr, 0);
  const auto take = [&](const unsigned char* bytes, std::size_t length) {
    checksum = crc32(checksum, bytes, static_cast<uInt>(length));
    produced += length;
    if (counter) counter->feed(bytes, length);
  };
  bool ended = member.method == 0;
  while (remaining > 0) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, input.size()));
    if (!zip.read_at(offset, input.data(), length)) return member.name + " is cut short";
    offset += length;
    remaining -= length;
    if (member.method == 0) {
      take(input.data(), length);
      continue;
    }
    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(length);
    while (stream.avail_in > 0 && !ended) {
      stream.next_out = output.data();
      stream.avail_out = static_cast<uInt>(output.size());
      const int status = inflate(&stream, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END) return member.name + " does not inflate";
      take(output.data(), output.size() - stream.avail_out);
      ended = status == Z_STREAM_END;
    }
  }
  // The last input may leave output still inside zlib.
  while (!ended) {
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int status = inflate(&stream, Z_FINISH);
    if (status != Z_STREAM_END && status != Z_BUF_ERROR && status != Z_OK) return member.name + " does not inflate";
    take(output.data(), output.size() - stream.avail_out);
    ended = status == Z_STREAM_END;
    if (!ended && stream.avail_out != 0) return member.name + " is cut short";
  }
  if (produced != member.size || checksum != member.checksum) return member.name + " fails its checksum";
  return {};
}

// The members listed by the central directory, or what is wrong.
std::variant<std::vector<ZipMember>, std::string> central_directory(const ZipReader& zip) {
  // The end record is the last 22 bytes unless a comment follows it.
  const std::uint64_t tail_length = std::min<std::uint64_t>(zip.size(), 22 + 0xFFFF);
  std::vector<unsigned char> tail(static_cast<std::size_t>(tail_length));
  if (tail_length < 22 || !zip.read_at(zip.size() - tail_length, tail.data(), tail.size())) {
    return std::string("not a zip file");
  }
  std::size_t end = tail.size() - 22 + 1;
  do {
    --end;
  } while (end > 0 && little_endian(&tail[end], 4) != 0x06054b50);
  if (little_endian(&tail[end], 4) != 0x06054b50) return std::string("no central directory");
  const std::uint32_t entries = little_endian(&tail[end + 10], 2);
  const std::uint32_t directory_size = little_endian(&tail[end + 12], 4);
  const std::uint32_t directory_offset = little_endian(&tail[end + 16], 4);

  std::vector<unsigned char> directory(directory_size);
  if (!zip.read_at(directory_offset, directory.data(), directory.size())) {
    return std::string("central directory out of bounds");
  }
  std::vector<ZipMember> members;
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < entries; ++i) {
    if (at + 46 > directory.size() || little_endian(&directory[at], 4) != 0x02014b50) {
      return std::string("damaged central directory");
    }
    const unsigned char* entry = &directory[at];
    const std::size_t name_length = little_endian(entry + 28, 2);
    const std::size_t skip = 46 + name_length + little_endian(entry + 30, 2) + little_endian(entry + 32, 2);
    if (at + skip > directory.size()) return std::string("damaged central directory");
    members.push_back(ZipMember{std::string(reinterpret_cast<const char*>(entry + 46), name_length),
                                static_cast<std::uint16_t>(little_endian(entry + 10, 2)),
                                little_endian(entry + 16, 4), little_endian(entry + 20, 4),
                                little_endian(entry + 24, 4), little_endian(entry + 42, 4)});
    at += skip;
  }
  return members;
}

std::string zip_problem(int descriptor, std::uint64_t size, const std::string& sheet_member,
                        std::size_t expected_rows) {
  const ZipReader zip(descriptor, size);
  auto listed = central_directory(zip);
  if (const std::string* problem = std::get_if<std::string>(&listed)) return *problem;
  bool sheet_seen = false;
  for (const ZipMember& member : std::get<std::vector<ZipMember>>(listed)) {
    const bool is_sheet = member.name == sheet_member;
    MarkerCounter rows("<row ");
    std::string problem = check_member(zip, member, is_sheet ? &rows : nullptr);
    if (!problem.empty()) return problem;
    if (is_sheet) {
      sheet_seen = true;
      if (rows.count() != expected_rows) {
        return "the sheet holds " + std::to_string(rows.count()) + " of " + std::to_string(expected_rows) + " rows";
      }
    }
  }
  return sheet_seen ? std::string() : "no " + sheet_member;
}

}  // namespace

bool names_workbook(std::string_view path) {
  constexpr std::string_view kExtension = ".xlsx";
  if (path.size() < kExtension.size()) return false;
  return std::equal(kExtension.begin(), kExtension.end(), path.end() - kExtension.size(),
                    [](char expected, char actual) {
                      return expected == std::tolower(static_cast<unsigned char>(actual));
                    });
}

std::optional<char32_t> forbidden_character(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return byte;
    if (byte == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBF) {
      auto last = static_cast<unsigned char>(utf8[i + 2]);
      if (last == 0xBE) return 0xFFFE;
      if (last == 0xBF) return 0xFFFF;
    }
  }
  return std::nullopt;
}

std::string code_point_name(char32_t code_point) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code_point));
  return name;
}

std::optional<Failure> WorkbookSheet::write_text(std::size_t row, std::size_t column, std::string_view text,
                                                 lxw_format* format) {
  const std::string cell = protect_literal_escapes(first_code_points(text, kCellMaxCodePoints));
  lxw_error error = worksheet_write_string(sheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                           cell.c_str(), format);
  if (error != LXW_NO_ERROR) return library_failure(error, path_);
  // An empty text without a format writes no cell at all, which reads back
  // the same.
  if (!cell.empty() || format) note_cell_in(row);
  return std::nullopt;
}

void WorkbookSheet::note_cell_in(std::size_t row) {
  if (last_row_with_cells_ == row) return;
  last_row_with_cells_ = row;
  ++rows_with_cells_;
}

std::optional<Failure> WorkbookSheet::text(std::size_t row, std::size_t column, std::string_view text) {
  return write_text(row, column, text, nullptr);
}

std::optional<Failure> WorkbookSheet::heading(std::size_t row, std::size_t column, std::string_view text) {
  return write_text(row, column, text, heading_);
}

std::optional<Failure> WorkbookSheet::number(std::size_t row, std::size_t column, double value, bool is_fraction) {
  lxw_error error = worksheet_write_number(sheet_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                           value, is_fraction ? fraction_ : nullptr);
  if (error != LXW_NO_ERROR) return library_failure(error, path_);
  note_cell_in(row);
  return std::nullopt;
}

std::string workbook_damage(const std::string& path, const std::string& sheet_member, std::size_t expected_rows) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return "cannot open it again";
  struct stat info {};
  std::string problem = ::fstat(descriptor, &info) != 0
                            ? "cannot read it back"
                            : zip_problem(descriptor, static_cast<std::uint64_t>(info.st_size), sheet_member,
                                          expected_rows);
  ::close(descriptor);
  return problem;
}

std::optional<Failure> write_workbook(const std::string& path,
                                      const std::function<std::optional<Failure>(WorkbookSheet&)>& fill) {
  Result<SaveFile> file = SaveFile::create(path);
  if (!file) return Failure{file.failure()};
  const std::string folder = file.value().folder();

  // Constant memory: each row goes to a temporary file as soon as the next
  // begins, so a million lines cost no more memory than ten. The temporaries
  // go beside the target rather than to a /tmp that may be small.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = const_cast<char*>(folder.c_str());
  Workbook workbook(workbook_new_opt(file.value().temporary_path().c_str(), &options));
  if (!workbook) return library_failure(LXW_ERROR_MEMORY_MALLOC_FAILED, path);

  lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), "Sheet1");
  if (!sheet) return library_failure(LXW_ERROR_CREATING_TMPFILE, path);
  lxw_format* heading = add_heading_format(workbook.get());
  lxw_format* fraction = add_fraction_format(workbook.get());
  if (!heading || !fraction) return library_failure(LXW_ERROR_MEMORY_MALLOC_FAILED, path);

  WorkbookSheet filler(sheet, heading, fraction, path);
  if (std::optional<Failure> failure = fill(filler)) return failure;

  errno = 0;  // so that any error number seen below was set by the close itself
  const lxw_error error = workbook_close(workbook.release());
  const int system_error = errno;
  if (error != LXW_NO_ERROR) return library_failure(error, system_error, path);

  // The library does not report every failed write of its temporary files,
  // so a workbook is read back before it may replace anything; a full disk is
  // by far the likeliest cause of one found short.
  const std::string damage =
      workbook_damage(file.value().temporary_path(), "xl/worksheets/sheet1.xml", filler.rows_with_cells());
  if (!damage.empty()) {
    return Failure{"the written workbook is incomplete (" + damage + "; is the disk full?): " + path};
  }
  return file.value().commit();
}

}  // namespace quorvel
