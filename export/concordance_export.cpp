/*
 * Streams concordance lines to disk, fetching each one just before it is written. A cell is
 * wrapped as a counted line source, the path then selects workbook or text, and an exception from
 * either writer comes back as a Failure. Cancelling takes the same return route as an error.
 */
#include "export/concordance_export.h"

#include <array>
#include <exception>
#include <string_view>

#include "export/concordance_workbook.h"
#include "export/delimited_text.h"

namespace quorvel {

namespace {

std::optional<Failure> write_concordance_text(const ConcordanceLines& lines, const std::string& path,
                                              FormulaGuard guard, const SaveProgress& progress) {
  DelimitedTextFile file(path, '\t');
  file.write_line(kConcordanceHeadings);
  std::array<std::string, 4> guarded;
  for (std::size_t i = 0; i < lines.count; ++i) {
    // Returning drops the file unclosed, which discards its temporary.
    if (i % kLinesPerProgressReport == 0 && !progress.keep_going(i, lines.count)) return Failure{std::string(kSaveCancelled)};
    const ConcordanceLine line = lines.line(i);
    if (guard == FormulaGuard::off) {
      file.write_line(line.fields());
      continue;
    }
    const std::array<std::string_view, 4> fields = line.fields();
    for (std::size_t column = 0; column < fields.size(); ++column) guarded[column] = guarded_text(fields[column], guard);
    file.write_line(guarded);
  }
  // The last chance to stop, since close() replaces the target. With 10,000 lines the loop reports
  // at 0, 4096 and 8192 and this call reports 10,000; with no lines it is the only report.
  if (!progress.keep_going(lines.count, lines.count)) return Failure{std::string(kSaveCancelled)};
  return file.close();
}

}  // namespace

std::optional<Failure> save_concordance_lines(const ConcordanceLines& lines, const std::string& path,
                                              FormulaGuard guard, const SaveProgress& progress) {
  try {
    // One row of each sheet is kept back for the headings. The guard goes to the text writer
    // alone, because workbook cells are typed as text.
    return names_workbook(path) ? write_concordance_workbook(lines, path, kWorksheetMaxRows - 1, progress)
                                : write_concordance_text(lines, path, guard, progress);
  } catch (const std::exception& error) {
    return Failure{error.what()};
  }
}

std::optional<Failure> save_concordance(const ConcordanceCell& lines, const std::string& path) {
  return save_concordance_lines(ConcordanceLines{lines.size(), [&lines](std::size_t i) { return lines.line(i); }},
                                path);
}

}  // namespace quorvel
