/*
 * Hands concordance lines to save_table as a table, and returns a standard exception thrown on the
 * way as a Failure.
 */
#include "export/concordance_export.h"

#include <exception>

#include "export/concordance_workbook.h"

namespace quorvel {

std::optional<Failure> save_concordance_lines(const ConcordanceLines& lines, const std::string& path,
                                              FormulaGuard guard, const SaveProgress& progress) {
  try {
    return save_table(concordance_table(lines), path, guard, progress, TextSeparator::tabs);
  } catch (const std::exception& error) {
    return Failure{error.what()};
  }
}

std::optional<Failure> save_concordance(const ConcordanceCell& lines, const std::string& path) {
  // The callable borrows lines, which is enough because the save ends before this returns.
  return save_concordance_lines(ConcordanceLines{lines.size(), [&lines](std::size_t i) { return lines.line(i); }},
                                path);
}

}  // namespace quorvel
