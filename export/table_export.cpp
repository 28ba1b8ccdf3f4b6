/*
 * Writes an ExportTable to a path as delimited text or as a workbook. save_table gets a format
 * object from format_for_path and runs its write once, turning a std::exception into a Failure.
 * Both writers pull rows through table.row into one reused buffer, and ask progress at every
 * 4096th row, counted from 0 over the whole table, and once more after the last.
 */
#include "export/table_export.h"

#include <algorithm>
#include <exception>

namespace quorvel {

std::optional<Failure> DelimitedTextFormat::write(const ExportTable& table, const std::string& path,
                                                  const SaveProgress& progress) const {
  DelimitedTextFile file(path, separator_);
  std::vector<std::string> fields;
  for (const std::string& heading : table.headings) fields.push_back(guarded_text(heading, guard_));
  file.write_line(fields);
  std::vector<ReportCell> cells;
  for (std::size_t i = 0; i < table.rows; ++i) {
    // Returning drops the file unclosed, which discards its temporary.
    if (i % kRowsPerProgressReport == 0 && !progress.keep_going(i, table.rows)) {
      return Failure{std::string(kSaveCancelled)};
    }
    table.row(i, cells);
    // Fits the reused fields to this row, so none are left over from the headings or a longer row.
    fields.resize(cells.size());
    for (std::size_t column = 0; column < cells.size(); ++column) {
      const auto* text = std::get_if<std::string>(&cells[column]);
      fields[column] = text ? guarded_text(*text, guard_) : cell_text(cells[column]);
    }
    file.write_line(fields);
  }
  // The last chance to stop before close; an empty table gets only this call, with (0, 0).
  if (!progress.keep_going(table.rows, table.rows)) return Failure{std::string(kSaveCancelled)};
  return file.close();
}

std::optional<Failure> WorkbookFormat::write(const ExportTable& table, const std::string& path,
                                             const SaveProgress& progress) const {
  // Asked before write_workbook creates its temporary file, so a refusal leaves nothing to undo.
  if (table.workbook_refusal) {
    if (std::optional<Failure> refusal = table.workbook_refusal(progress)) return refusal;
  }
  const std::size_t per_sheet = table.rows_per_sheet;
  // Rounds up: at 1,048,575 rows per sheet, 1,048,576 rows take 2 sheets. An empty table still
  // gets one, for its headings. With rows present, rows_per_sheet must not be 0, as it divides
  // here.
  const std::size_t sheets = table.rows == 0 ? 1 : (table.rows + per_sheet - 1) / per_sheet;
  std::vector<ReportCell> cells;
  return write_workbook(
      path, sheets,
      [&](WorkbookSheet& sheet, std::size_t index) -> std::optional<Failure> {
        for (std::size_t column = 0; column < table.headings.size(); ++column) {
          if (auto failure = sheet.heading(0, column, table.headings[column])) return failure;
        }
        const std::size_t first = index * per_sheet;
        const std::size_t end = std::min(table.rows, first + per_sheet);
        for (std::size_t i = first; i < end; ++i) {
          if (i % kRowsPerProgressReport == 0 && !progress.keep_going(i, table.rows)) {
            return Failure{std::string(kSaveCancelled)};
          }
          table.row(i, cells);
          for (std::size_t column = 0; column < cells.size(); ++column) {
            const ReportCell& cell = cells[column];
            std::optional<Failure> failure;
            if (const auto* value = std::get_if<DisplayValue>(&cell)) {
              // Row 0 of each sheet holds the headings, hence the + 1: at 10 rows per sheet, table
              // row 10 goes to row 1 of the second sheet. A cell that is neither number nor text
              // writes nothing.
              failure = sheet.number(i - first + 1, column, *cell_number(cell), value->is_fraction());
            } else if (const auto* text = std::get_if<std::string>(&cell)) {
              failure = sheet.text(i - first + 1, column, *text);
            }
            if (failure) return failure;
          }
        }
        return std::nullopt;
      },
      [&] { return progress.keep_going(table.rows, table.rows); });
}

std::unique_ptr<TableFormat> format_for_path(const std::string& path, FormulaGuard guard, TextSeparator separator) {
  // Tested first, so guard and separator have no effect on a workbook path.
  if (names_workbook(path)) return std::make_unique<WorkbookFormat>();
  return std::make_unique<DelimitedTextFormat>(separator == TextSeparator::tabs ? '\t' : separator_for_path(path),
                                               guard);
}

std::optional<Failure> save_table(const ExportTable& table, const std::string& path, FormulaGuard guard,
                                  const SaveProgress& progress, TextSeparator separator) {
  try {
    return format_for_path(path, guard, separator)->write(table, path, progress);
  } catch (const std::exception& error) {
    return Failure{error.what()};
  }
}

}  // namespace quorvel
