#include "export/results_export.h"

namespace quorvel {

// Placeholders until the writers land.
std::optional<UserMessage> results_save_refusal(const AnalysisState& state) {
  if (state.results.empty()) return UserMessage{UserMessage::Kind::error, "Error", "No results to save."};
  return std::nullopt;
}

std::string results_file_content(const DisplayData&, bool, char) { return {}; }

UserMessage save_results_to(const AnalysisState&, const std::string&, bool) {
  return {UserMessage::Kind::error, "Error", "Failed to save results: not available yet"};
}

}  // namespace quorvel
