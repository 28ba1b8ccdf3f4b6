/*
 * Turns a ReportTable into a saved file or an in-memory text. Saving wraps the table in an
 * ExportTable whose callbacks hand over one row at a time and vet the texts for a workbook, then
 * passes it to save_table, which picks the format by path. The in-memory form bypasses that
 * exporter and joins its lines itself, with no formula guard.
 */
#include "export/report_export.h"

#include <exception>
#include <vector>

#include "export/delimited_text.h"
#include "export/table_export.h"
#include "export/workbook_file.h"

namespace quorvel {

namespace {

// The row's fields, its text cells under guard.
std::vector<std::string> row_texts(const std::vector<ReportCell>& row, FormulaGuard guard = FormulaGuard::off) {
  std::vector<std::string> texts;
  texts.reserve(row.size());
  for (const ReportCell& cell : row) {
    const auto* text = std::get_if<std::string>(&cell);
    texts.push_back(text ? guarded_text(*text, guard) : cell_text(cell));
  }
  return texts;
}

// A text the workbook cannot hold is refused before anything is written,
// named with the character.
std::optional<Failure> workbook_refusal(const ReportTable& table) {
  // The + 1 counts the heading row: 1,048,575 data rows pass and one more is refused. Without this
  // check the exporter would continue the table on a second sheet.
  if (table.rows.size() + 1 > kWorksheetMaxRows || table.headings.size() > kWorksheetMaxColumns) {
    return Failure{"the table does not fit in a worksheet; save as text instead"};
  }
  const auto refusal = [](const std::string& text) -> std::optional<Failure> {
    if (!forbidden_character(text)) return std::nullopt;
    return workbook_character_refusal(text, "\"" + text + "\"");
  };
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

ExportTable export_table_of(const ReportTable& table) {
  ExportTable exported;
  exported.headings = table.headings;
  exported.rows = table.rows.size();
  // Both callbacks hold table by reference, so the ExportTable must not outlive it.
  exported.row = [&table](std::size_t i, std::vector<ReportCell>& cells) { cells = table.rows[i]; };
  exported.workbook_refusal = [&table](const SaveProgress&) { return workbook_refusal(table); };
  return exported;
}

}  // namespace

std::optional<Failure> save_report_table(const ReportTable& table, const std::string& path, FormulaGuard guard) {
  // save_table reports its own exceptions as a Failure; this catch covers building the
  // ExportTable, whose copy of the headings can throw.
  try {
    return save_table(export_table_of(table), path, guard);
  } catch (const std::exception& error) {
    return Failure{error.what()};
  }
}

std::string report_table_text(const ReportTable& table, char separator) {
  std::string content(kUtf8ByteOrderMark);
  append_line(content, table.headings, separator);
  for (const auto& row : table.rows) append_line(content, row_texts(row), separator);
  return content;
}

}  // namespace quorvel
