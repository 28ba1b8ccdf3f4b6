// Concordance export: the lines on screen as an XLSX workbook or as
// tab-separated UTF-8 text.
#pragma once

#include <optional>
#include <string>

#include "core/commands.h"
#include "core/concordance.h"

namespace quorvel {

// The "Save concordance" command's refusal ("No concordance lines to save.")
// before any dialog, or nullopt.
std::optional<UserMessage> concordance_save_refusal(const ConcordanceCell& lines);

// Writes lines to path (a workbook when path ends in ".xlsx" in any case,
// tab-separated text otherwise) and returns the box to show: "Concordance
// saved to {path}" or "Failed to save concordance: {reason}".
UserMessage save_concordance_to(const ConcordanceCell& lines, const std::string& path);

}  // namespace quorvel
