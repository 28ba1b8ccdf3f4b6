/*
 * Writes a report table either as delimited text or as a single-sheet workbook, chosen by the
 * path. The text route turns every cell into a string and lets DelimitedTextFile carry any error
 * to close(). The workbook route checks the whole table first, then writes typed cells and stops
 * at the first failure. A third entry point builds the same text in memory without touching a
 * file.
 */
#include "export/report_export.h"

#include <exception>
#include <vector>

#include "export/delimited_text.h"
#include "export/workbook_file.h"

namespace quorvel {

namespace {

// The row's fields, its text cells under guard.
std::vector<std::string> row_texts(const std::vector<ReportCell>& row, FormulaGuard guard = FormulaGuard::off) {
  std::vector<std::string> texts;
  texts.reserve(row.size());
  for (const ReportCell& cell : row) {
    const auto* text = std::get_if<std::string>(&cell);
    // Only cells stored as strings pass through the guard; a value such as -3 is formatted by
    // cell_text and gets no apostrophe.
    texts.push_back(text ? guarded_text(*text, guard) : cell_text(cell));
  }
  return texts;
}

std::optional<Failure> save_text(const ReportTable& table, const std::string& path, char separator,
                                 FormulaGuard guard) {
  DelimitedTextFile file(path, separator);
  std::vector<std::string> headings;
  for (const std::string& text : table.headings) headings.push_back(guarded_text(text, guard));
  file.write_line(headings);
  for (const auto& row : table.rows) file.write_line(row_texts(row, guard));
  return file.close();
}

// A text the workbook cannot hold is refused before anything is written,
// named with the character.
std::optional<Failure> workbook_refusal(const ReportTable& table) {
  // The heading takes a row of its own, so a table with exactly kWorksheetMaxRows data rows is
  // already one too many.
  if (table.rows.size() + 1 > kWorksheetMaxRows || table.headings.size() > kWorksheetMaxColumns) {
    return Failure{"the table does not fit in a worksheet; save as text instead"};
  }
  const auto refusal = [](const std::string& text) -> std::optional<Failure> {
    if (!forbidden_character(text)) return std::nullopt;
    return workbook_character_refusal(text, "\"" + text + "\"");
  };
  // Headings are checked before rows, and rows from left to right, so the failure names the first
  // offending text in reading order.
  for (const std::string& text : table.headings) {
    if (auto failure = refusal(text)) return failure;
  }
  for (const auto& row : table.rows) {
    for (const ReportCell& cell : row) {
      const auto* text = std::get_if<std::string>(&cell);
      if (text == nullptr) continue;
      if (auto failure = refusal(*text)) return failure;
    }
  }
  return std::nullopt;
}

std::optional<Failure> save_workbook(const ReportTable& table, const std::string& path) {
  if (auto refusal = workbook_refusal(table)) return refusal;
  return write_workbook(path, [&](WorkbookSheet& sheet) -> std::optional<Failure> {
    for (std::size_t column = 0; column < table.headings.size(); ++column) {
      if (auto failure = sheet.heading(0, column, table.headings[column])) return failure;
    }
    // Sheet row 0 holds the headings, so table row 0 goes to sheet row 1.
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
      for (std::size_t column = 0; column < table.rows[row].size(); ++column) {
        const ReportCell& cell = table.rows[row][column];
        // A cell that is neither a value nor a text matches no branch: nothing is written, failure
        // stays empty, and the cells after it keep their columns.
        std::optional<Failure> failure;
        if (const auto* value = std::get_if<DisplayValue>(&cell)) {
          // The dereference relies on cell_number yielding a number for every DisplayValue. The
          // last argument tells the sheet whether that number is a fraction.
          failure = sheet.number(row + 1, column, *cell_number(cell), value->is_fraction());
        } else if (const auto* text = std::get_if<std::string>(&cell)) {
          failure = sheet.text(row + 1, column, *text);
        }
        if (failure) return failure;
      }
    }
    return std::nullopt;
  });
}

}  // namespace

std::optional<Failure> save_report_table(const ReportTable& table, const std::string& path, FormulaGuard guard) {
  try {
    if (names_workbook(path)) return save_workbook(table, path);
    return save_text(table, path, separator_for_path(path), guard);
  } catch (const std::exception& error) {
    return Failure{error.what()};
  }
}

// No guard is applied here, so a text such as =A1 appears exactly as stored. Lines go through the
// same append_line as saved files, which keeps quoting and terminators identical. Exceptions reach
// the caller, unlike in save_report_table.
std::string report_table_text(const ReportTable& table, char separator) {
  std::string content(kUtf8ByteOrderMark);
  append_line(content, table.headings, separator);
  for (const auto& row : table.rows) append_line(content, row_texts(row), separator);
  return content;
}

}  // namespace quorvel
