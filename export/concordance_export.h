// Concordance export: the lines on screen as an XLSX workbook or as
// tab-separated UTF-8 text.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/base/failure.h"
#include "core/model/concordance.h"
#include "export/delimited_text.h"
#include "export/save_progress.h"
#include "export/table_export.h"

namespace quorvel {

// Lines to save, cut one at a time on request: a cell may hold a million
// matches, and the export must not hold them all at once.
struct ConcordanceLines {
  std::size_t count = 0;
  std::function<ConcordanceLine(std::size_t)> line;  // 0 <= i < count
};

// Writes lines in place of path (a workbook when path ends in ".xlsx" in any
// case, tab-separated text otherwise), or returns why it could not
// (frontend/commands.h words either outcome). On failure the file at path
// stays as it was.
std::optional<Failure> save_concordance(const ConcordanceCell& lines, const std::string& path);

// The same for lines from any source: a tab-separated file writes every
// field (each is text) under guard; tells progress how far it has got, and
// when progress asks to stop, returns kSaveCancelled's failure.
std::optional<Failure> save_concordance_lines(const ConcordanceLines& lines, const std::string& path,
                                              FormulaGuard guard = FormulaGuard::off,
                                              const SaveProgress& progress = {});

// How many lines a save writes between two reports.
inline constexpr std::size_t kLinesPerProgressReport = kRowsPerProgressReport;

}  // namespace quorvel
