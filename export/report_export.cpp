#include "export/report_export.h"

#include <exception>
#include <vector>

#include "export/delimited_text.h"
#include "export/workbook_file.h"

namespace quorvel {

namespace {

std::vector<std::string> row_texts(const std::vector<ReportCell>& row) {
  std::vector<std::string> texts;
  texts.reserve(row.size());
  for (const ReportCell& cell : row) texts.push_back(cell_text(cell));
  return texts;
}

std::optional<Failure> save_text(const ReportTable& table, const std::string& path, char separator) {
  DelimitedTextFile file(path, separator);
  file.write_line(table.headings);
  for (const auto& row : table.rows) file.write_line(row_texts(row));
  return file.close();
}

std::optional<Failure> save_workbook(const ReportTable& table, const std::string& path) {
  if (table.rows.size() + 1 > kWorksheetMaxRows || table.headings.size() > kWorksheetMaxColumns) {
    return Failure{"the table does not fit in a worksheet; save as text instead"};
  }
  return write_workbook(path, [&](WorkbookSheet& sheet) -> std::optional<Failure> {
    for (std::size_t column = 0; column < table.headings.size(); ++column) {
      if (auto failure = sheet.heading(0, column, table.headings[column])) return failure;
    }
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
      for (std::size_t column = 0; column < table.rows[row].size(); ++column) {
        const ReportCell& cell = table.rows[row][column];
        std::optional<Failure> failure;
        if (const auto* value = std::get_if<DisplayValue>(&cell)) {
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

std::optional<Failure> save_report_table(const ReportTable& table, const std::string& path) {
  try {
    if (names_workbook(path)) return save_workbook(table, path);
    return save_text(table, path, separator_for_path(path));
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
