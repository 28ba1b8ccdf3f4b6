/*
 * Extracts the labels of a pattern set, leaving its expressions behind.
 */
#include "core/search/analysis_state.h"

namespace quorvel {

std::vector<std::string> labels_of(const PatternSet& patterns) {
  std::vector<std::string> labels;
  labels.reserve(patterns.size());
  // Labels are copied, so the result may outlive patterns.
  for (const auto& [label, expressions] : patterns) labels.push_back(label);
  return labels;
}

}  // namespace quorvel
