// Concordance export: the lines on screen as an XLSX workbook or as
// tab-separated UTF-8 text.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "frontend/commands.h"
#include "core/model/concordance.h"

namespace quorvel {

// Lines to save, cut one at a time on request: a cell may hold a million
// matches, and the export must not hold them all at once.
struct ConcordanceLines {
  std::size_t count = 0;
  std::function<ConcordanceLine(std::size_t)> line;  // 0 <= i < count
};

// The "Save concordance" command's refusal ("No concordance lines to save.")
// before any dialog, or nullopt.
std::optional<UserMessage> concordance_save_refusal(const ConcordanceCell& lines);

// Writes lines in place of path (a workbook when path ends in ".xlsx" in any
// case, tab-separated text otherwise) and returns the box to show:
// "Concordance saved to {path}" or "Failed to save concordance: {reason}".
// On failure the file at path stays as it was.
UserMessage save_concordance_to(const ConcordanceCell& lines, const std::string& path);

// The same for lines from any source.
UserMessage save_concordance_lines_to(const ConcordanceLines& lines, const std::string& path);

}  // namespace quorvel
