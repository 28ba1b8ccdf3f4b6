#include "export/workbook_file.h"

#include <algorithm>
#include <vector>

#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/base/text.h"
#include "export/save_progress.h"
#include "core/io/file_io.h"
#include "core/io/save_file.h"
#include "export/workbook_check.h"

namespace quorvel {

namespace {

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

std::optional<Failure> workbook_character_refusal(std::string_view text, const std::string& what,
                                                  std::string_view instead) {
  const std::optional<char32_t> character = forbidden_character(text);
  if (!character) return std::nullopt;
  return Failure{what + " holds the character " + code_point_name(*character) +
                 ", which a workbook cannot hold; save as " + std::string(instead) + " instead"};
}

std::optional<Failure> WorkbookSheet::write_text(std::size_t row, std::size_t column, std::string_view text,
                                                 lxw_format* format) {
  // A byte that is no UTF-8 (a Latin-1 file name) would make the sheet's XML
  // unreadable, and spreadsheets then drop whole rows without a word.
  const std::string cell =
      protect_literal_escapes(first_code_points(valid_utf8_or_replacement(text), kCellMaxCodePoints));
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

std::optional<Failure> write_workbook(const std::string& path,
                                      const std::function<std::optional<Failure>(WorkbookSheet&)>& fill) {
  return write_workbook(path, 1, [&](WorkbookSheet& sheet, std::size_t) { return fill(sheet); });
}

std::optional<Failure> write_workbook(
    const std::string& path, std::size_t sheet_count,
    const std::function<std::optional<Failure>(WorkbookSheet&, std::size_t sheet_index)>& fill,
    const LastWord& last_word) {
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

  std::vector<lxw_worksheet*> sheets;
  for (std::size_t i = 0; i < std::max<std::size_t>(sheet_count, 1); ++i) {
    const std::string name = "Sheet" + std::to_string(i + 1);
    sheets.push_back(workbook_add_worksheet(workbook.get(), name.c_str()));
    if (!sheets.back()) return library_failure(LXW_ERROR_CREATING_TMPFILE, path);
  }
  lxw_format* heading = add_heading_format(workbook.get());
  lxw_format* fraction = add_fraction_format(workbook.get());
  if (!heading || !fraction) return library_failure(LXW_ERROR_MEMORY_MALLOC_FAILED, path);

  std::vector<std::size_t> rows_with_cells;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    WorkbookSheet filler(sheets[i], heading, fraction, path);
    if (std::optional<Failure> failure = fill(filler, i)) return failure;
    rows_with_cells.push_back(filler.rows_with_cells());
  }

  errno = 0;  // so that any error number seen below was set by the close itself
  const lxw_error error = workbook_close(workbook.release());
  const int system_error = errno;
  if (error != LXW_NO_ERROR) return library_failure(error, system_error, path);

  // The library does not report every failed write of its temporary files,
  // so a workbook is read back before it may replace anything; a full disk is
  // by far the likeliest cause of one found short.
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string damage = workbook_damage(file.value().temporary_path(),
                                               "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", rows_with_cells[i]);
    if (!damage.empty()) {
      return Failure{"the written workbook is incomplete (" + damage + "; is the disk full?): " + path};
    }
  }
  // Closing a big workbook compresses every row and takes long: a Cancel
  // pressed meanwhile still keeps the old file.
  if (last_word && !last_word()) return Failure{std::string(kSaveCancelled)};
  return file.value().commit();
}

}  // namespace quorvel
