#include "export/concordance_workbook.h"

#include <xlsxwriter.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>

#include "core/file_io.h"

namespace quorvel {

namespace {

// The first character of valid UTF-8 that the workbook's XML cannot carry:
// the C0 controls other than tab, LF and CR, and the non-characters U+FFFE and
// U+FFFF, which would leave a file that spreadsheets refuse to open.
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

// Refuses, before anything is written, lines that the workbook cannot hold
// whole: cutting them silently would lose data the user believes is saved.
std::optional<Failure> refusal_of(const ConcordanceLines& lines) {
  if (lines.count > kWorksheetMaxRows - 1) {
    return Failure{std::to_string(lines.count) + " lines do not fit in a worksheet, which holds " +
                   std::to_string(kWorksheetMaxRows - 1) +
                   " lines below its heading row; save as tab-separated text instead"};
  }
  for (std::size_t i = 0; i < lines.count; ++i) {
    const ConcordanceLine line = lines.line(i);
    const std::array<std::string_view, 4> fields = line.fields();
    for (std::size_t column = 0; column < fields.size(); ++column) {
      if (std::optional<char32_t> character = forbidden_character(fields[column])) {
        return Failure{"line " + std::to_string(i + 1) + " (" + std::string(kConcordanceHeadings[column]) +
                       ") holds the character " + code_point_name(*character) +
                       ", which a workbook cannot hold; save as tab-separated text instead"};
      }
    }
  }
  return std::nullopt;
}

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

struct WorkbookDiscarder {
  // Frees without writing: reached only when the save has already failed.
  void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using Workbook = std::unique_ptr<lxw_workbook, WorkbookDiscarder>;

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

// When the system said why (no such directory, disk full), that leads, as it
// does for the text files; the library's words follow for the rest.
Failure library_failure(lxw_error error, int system_error, const std::string& path) {
  if (system_error == 0 || !comes_from_file_operation(error)) return library_failure(error, path);
  return Failure{system_failure(system_error, path).description + " (" + library_description(error) + ")"};
}

lxw_format* heading_format(lxw_workbook* workbook) {
  lxw_format* format = workbook_add_format(workbook);
  if (!format) return nullptr;
  format_set_bold(format);
  format_set_border(format, LXW_BORDER_THIN);
  format_set_align(format, LXW_ALIGN_CENTER);
  format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
  return format;
}

std::optional<Failure> write_row(lxw_worksheet* sheet, std::size_t row,
                                 const std::array<std::string_view, 4>& fields,
                                 lxw_format* format, const std::string& path) {
  for (std::size_t column = 0; column < fields.size(); ++column) {
    // Only NODE can reach the cell limit in practice (contexts are 100 wide),
    // but the limit is the format's, so it guards every cell.
    const std::string cell = protect_literal_escapes(first_code_points(fields[column], kCellMaxCodePoints));
    // write_string always makes a text cell, never a number or a formula. An
    // empty text writes no cell at all, which reads back the same.
    lxw_error error = worksheet_write_string(sheet, static_cast<lxw_row_t>(row),
                                             static_cast<lxw_col_t>(column), cell.c_str(), format);
    if (error != LXW_NO_ERROR) return library_failure(error, path);
  }
  return std::nullopt;
}

// The file itself is created only here, so this is where a missing directory,
// a denied permission or a full disk shows.
std::optional<Failure> close_workbook(Workbook workbook, const std::string& path) {
  errno = 0;  // so that any error number seen below was set by the close itself
  lxw_error error = workbook_close(workbook.release());
  int system_error = errno;
  if (error == LXW_NO_ERROR) return std::nullopt;
  return library_failure(error, system_error, path);
}

}  // namespace

std::optional<Failure> write_concordance_workbook(const ConcordanceLines& lines,
                                                  const std::string& path) {
  if (std::optional<Failure> refusal = refusal_of(lines)) return refusal;

  // Constant memory: each row goes to a temporary file as soon as the next
  // begins, so a million lines cost no more memory than ten.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  Workbook workbook(workbook_new_opt(path.c_str(), &options));
  if (!workbook) return library_failure(LXW_ERROR_MEMORY_MALLOC_FAILED, path);

  lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), "Sheet1");
  if (!sheet) return library_failure(LXW_ERROR_CREATING_TMPFILE, path);
  lxw_format* heading = heading_format(workbook.get());
  if (!heading) return library_failure(LXW_ERROR_MEMORY_MALLOC_FAILED, path);

  if (auto failure = write_row(sheet, 0, kConcordanceHeadings, heading, path)) return failure;
  for (std::size_t i = 0; i < lines.count; ++i) {
    if (auto failure = write_row(sheet, i + 1, lines.line(i).fields(), nullptr, path)) return failure;
  }
  return close_workbook(std::move(workbook), path);
}

}  // namespace quorvel
