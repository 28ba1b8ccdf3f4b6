#include "export/concordance_export.h"

namespace quorvel {

// Placeholders until the writers land.
std::optional<UserMessage> concordance_save_refusal(const ConcordanceCell& lines) {
  if (lines.empty()) return UserMessage{UserMessage::Kind::warning, "Warning", "No concordance lines to save."};
  return std::nullopt;
}

UserMessage save_concordance_to(const ConcordanceCell&, const std::string&) {
  return {UserMessage::Kind::error, "Error", "Failed to save concordance: not available yet"};
}

}  // namespace quorvel
