// Results export: the statistics table of the current display mode as
// comma- or tab-separated UTF-8 text.
#pragma once

#include <optional>
#include <string>

#include "core/analysis_state.h"
#include "core/commands.h"
#include "core/display_values.h"

namespace quorvel {

// The "Save" command's refusal ("No results to save.") before any dialog,
// or nullopt when there is something to save.
std::optional<UserMessage> results_save_refusal(const AnalysisState& state);

// The file's whole content (byte-order mark first) for display data, with
// files as rows when transpose is set.
std::string results_file_content(const DisplayData& data, bool transpose, char separator);

// Writes the current display mode's table to path (commas when path ends in
// ".csv", tabs otherwise) and returns the box to show: "Results saved to
// {path}" or "Failed to save results: {reason}".
UserMessage save_results_to(const AnalysisState& state, const std::string& path, bool transpose);

}  // namespace quorvel
