// What both workbook exports share: the one-sheet workbook made beside its
// target, checked, and only then put in place; the heading style; and text
// cells that read back exactly as written.
//
// Each call works on its own files and objects; calls on different threads
// do not interfere.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/base/failure.h"

struct lxw_worksheet;
struct lxw_format;

namespace quorvel {

// The format's own limits.
inline constexpr std::size_t kWorksheetMaxRows = 1'048'576;
inline constexpr std::size_t kWorksheetMaxColumns = 16'384;
inline constexpr std::size_t kCellMaxCodePoints = 32'767;

// True when path ends in ".xlsx" in any case.
bool names_workbook(std::string_view path);

// The first character of valid UTF-8 that a workbook cannot hold (C0 controls
// other than tab, LF and CR; U+FFFE; U+FFFF), or nullopt.
std::optional<char32_t> forbidden_character(std::string_view utf8);

// "U+0007".
std::string code_point_name(char32_t code_point);

// Why text cannot go into a workbook ("<what> holds the character U+0001,
// which a workbook cannot hold; save as <instead> instead"), or nullopt.
std::optional<Failure> workbook_character_refusal(std::string_view text, const std::string& what,
                                                  std::string_view instead = "text");

// The sheet being filled: rows must be written in order, as the workbook is
// written in constant memory.
class WorkbookSheet {
 public:
  WorkbookSheet(lxw_worksheet* sheet, lxw_format* heading, lxw_format* fraction, std::string path)
      : sheet_(sheet), heading_(heading), fraction_(fraction), path_(std::move(path)) {}

  // A text cell, never a number or a formula; cut to the cell limit.
  std::optional<Failure> text(std::size_t row, std::size_t column, std::string_view text);
  // A heading cell: bold, thin border on all sides, centred, aligned to the top.
  std::optional<Failure> heading(std::size_t row, std::size_t column, std::string_view text);
  // A number cell; a fraction keeps at least one decimal as its text form does.
  std::optional<Failure> number(std::size_t row, std::size_t column, double value, bool is_fraction);

  // The rows that hold at least one cell so far: the rows the file must hold.
  std::size_t rows_with_cells() const { return rows_with_cells_; }

 private:
  void note_cell_in(std::size_t row);

  std::optional<Failure> write_text(std::size_t row, std::size_t column, std::string_view text,
                                    lxw_format* format);

  lxw_worksheet* sheet_;
  lxw_format* heading_;
  lxw_format* fraction_;
  std::string path_;
  std::size_t rows_with_cells_ = 0;
  std::optional<std::size_t> last_row_with_cells_;
};

// Asked once more after the workbook is finished and checked, just before it
// would replace its target: false discards it (a cancelled save).
using LastWord = std::function<bool()>;

// Makes a workbook of one sheet "Sheet1" in place of path, filled by fill.
// The temporaries of the library and the file itself stay in
// path's folder; the finished file is read back (every member's checksum and
// the sheet's row count) before it replaces path. On any failure path is
// untouched.
std::optional<Failure> write_workbook(const std::string& path,
                                      const std::function<std::optional<Failure>(WorkbookSheet&)>& fill);

// The same with sheet_count sheets "Sheet1", "Sheet2", ... (at least one),
// filled one after the other: fill(sheet, i) fills the i-th, from 0. A
// last_word that says no leaves path untouched and returns kSaveCancelled.
std::optional<Failure> write_workbook(
    const std::string& path, std::size_t sheet_count,
    const std::function<std::optional<Failure>(WorkbookSheet&, std::size_t sheet_index)>& fill,
    const LastWord& last_word = {});

}  // namespace quorvel
