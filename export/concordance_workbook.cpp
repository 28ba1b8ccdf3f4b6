#include "export/concordance_workbook.h"

#include <array>
#include <string_view>

namespace quorvel {

namespace {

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

}  // namespace

std::optional<Failure> write_concordance_workbook(const ConcordanceLines& lines,
                                                  const std::string& path) {
  if (std::optional<Failure> refusal = refusal_of(lines)) return refusal;
  return write_workbook(path, [&](WorkbookSheet& sheet) -> std::optional<Failure> {
    for (std::size_t column = 0; column < kConcordanceHeadings.size(); ++column) {
      if (auto failure = sheet.heading(0, column, kConcordanceHeadings[column])) return failure;
    }
    for (std::size_t i = 0; i < lines.count; ++i) {
      const ConcordanceLine line = lines.line(i);
      const std::array<std::string_view, 4> fields = line.fields();
      // Only NODE can reach the cell limit in practice (contexts are 100
      // wide), but the limit is the format's, so it guards every cell.
      for (std::size_t column = 0; column < fields.size(); ++column) {
        if (auto failure = sheet.text(i + 1, column, fields[column])) return failure;
      }
    }
    return std::nullopt;
  });
}

}  // namespace quorvel
