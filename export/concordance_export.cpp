#include "export/concordance_export.h"

#include <exception>
#include <string_view>

#include "export/concordance_workbook.h"
#include "export/delimited_text.h"

namespace quorvel {

namespace {

std::optional<Failure> write_concordance_text(const ConcordanceLines& lines, const std::string& path,
                                              const SaveProgress& progress) {
  DelimitedTextFile file(path, '\t');
  file.write_line(kConcordanceHeadings);
  for (std::size_t i = 0; i < lines.count; ++i) {
    // Returning drops the file unclosed, which discards its temporary.
    if (i % kLinesPerProgressReport == 0 && !progress.keep_going(i, lines.count)) return Failure{std::string(kSaveCancelled)};
    file.write_line(lines.line(i).fields());
  }
  if (!progress.keep_going(lines.count, lines.count)) return Failure{std::string(kSaveCancelled)};
  return file.close();
}

}  // namespace

std::optional<Failure> save_concordance_lines(const ConcordanceLines& lines, const std::string& path,
                                              const SaveProgress& progress) {
  try {
    return names_workbook(path) ? write_concordance_workbook(lines, path, kWorksheetMaxRows - 1, progress)
                                : write_concordance_text(lines, path, progress);
  } catch (const std::exception& error) {
    return Failure{error.what()};
  }
}

std::optional<Failure> save_concordance(const ConcordanceCell& lines, const std::string& path) {
  return save_concordance_lines(ConcordanceLines{lines.size(), [&lines](std::size_t i) { return lines.line(i); }},
                                path);
}

}  // namespace quorvel
