/*
 * Describes concordance lines as an ExportTable whose callbacks fetch one line at a time. A
 * workbook save goes through the lines twice, first to check the characters and then to write, so
 * the source must give the same line for the same index each time.
 */
#include "export/concordance_workbook.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quorvel {

namespace {

// Refuses, before anything is written, lines that the workbook cannot hold
// whole: cutting them silently would lose data the user believes is saved.
std::optional<Failure> refusal_of(const ConcordanceLines& lines, const SaveProgress& progress) {
  for (std::size_t i = 0; i < lines.count; ++i) {
    // Progress stays at 0 because nothing is written yet; i = 0 also asks, so a save can be
    // cancelled before the first line is cut.
    if (i % kLinesPerProgressReport == 0 && !progress.keep_going(0, lines.count)) return Failure{std::string(kSaveCancelled)};
    // fields holds views, so line must stay alive while they are read.
    const ConcordanceLine line = lines.line(i);
    const std::array<std::string_view, 4> fields = line.fields();
    for (std::size_t column = 0; column < fields.size(); ++column) {
      if (forbidden_character(fields[column])) {
        return workbook_character_refusal(
            fields[column], "line " + std::to_string(i + 1) + " (" + std::string(kConcordanceHeadings[column]) + ")",
            "tab-separated text");
      }
    }
  }
  return std::nullopt;
}

}  // namespace

ExportTable concordance_table(const ConcordanceLines& lines) {
  ExportTable table;
  table.headings.assign(kConcordanceHeadings.begin(), kConcordanceHeadings.end());
  table.rows = lines.count;
  table.row = [&lines](std::size_t i, std::vector<ReportCell>& cells) {
    ConcordanceLine line = lines.line(i);
    cells.resize(4);
    cells[0] = std::move(line.file);
    cells[1] = std::move(line.left);
    cells[2] = std::move(line.node);
    cells[3] = std::move(line.right);
  };
  table.workbook_refusal = [&lines](const SaveProgress& progress) { return refusal_of(lines, progress); };
  return table;
}

std::optional<Failure> write_concordance_workbook(const ConcordanceLines& lines, const std::string& path,
                                                  std::size_t lines_per_sheet, const SaveProgress& progress) {
  ExportTable table = concordance_table(lines);
  // The heading row is not counted here: with a limit of 2, five lines fill sheets of 2, 2 and 1.
  table.rows_per_sheet = lines_per_sheet;
  return WorkbookFormat().write(table, path, progress);
}

}  // namespace quorvel
