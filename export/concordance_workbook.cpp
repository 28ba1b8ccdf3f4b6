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
    if (i % kLinesPerProgressReport == 0 && !progress.keep_going(0, lines.count)) return Failure{std::string(kSaveCancelled)};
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

std::optional<Failure> write_concordance_workbook(const ConcordanceLines& lines, const std::string& path,
                                                  std::size_t lines_per_sheet, const SaveProgress& progress) {
  if (std::optional<Failure> refusal = refusal_of(lines, progress)) return refusal;
  const std::size_t sheets = lines.count == 0 ? 1 : (lines.count + lines_per_sheet - 1) / lines_per_sheet;
  return write_workbook(path, sheets, [&](WorkbookSheet& sheet, std::size_t index) -> std::optional<Failure> {
    for (std::size_t column = 0; column < kConcordanceHeadings.size(); ++column) {
      if (auto failure = sheet.heading(0, column, kConcordanceHeadings[column])) return failure;
    }
    const std::size_t first = index * lines_per_sheet;
    const std::size_t end = std::min(lines.count, first + lines_per_sheet);
    for (std::size_t i = first; i < end; ++i) {
      if (i % kLinesPerProgressReport == 0 && !progress.keep_going(i, lines.count)) {
        return Failure{std::string(kSaveCancelled)};
      }
      const ConcordanceLine line = lines.line(i);
      const std::array<std::string_view, 4> fields = line.fields();
      // Only NODE can reach the cell limit in practice (contexts are 100
      // wide), but the limit is the format's, so it guards every cell.
      for (std::size_t column = 0; column < fields.size(); ++column) {
        if (auto failure = sheet.text(i - first + 1, column, fields[column])) return failure;
      }
    }
    return std::nullopt;
  }, [&] { return progress.keep_going(lines.count, lines.count); });
}

}  // namespace quorvel
