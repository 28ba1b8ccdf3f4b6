/*
 * Turns the results of loading patterns and corpus files into messages for the user, and tells
 * from the loaded state whether a search can start.
 */
#include "core/commands.h"

#include "core/pattern_file.h"

namespace quorvel {

PatternLoadOutcome load_pattern_file_at(AnalysisState& state, const std::string& path) {
  Result<std::size_t> loaded = read_pattern_file(state, path);
  // Tests for failure, not for a count of zero: zero patterns would still be reported as a
  // success.
  if (!loaded) {
    return {std::nullopt,
            {UserMessage::Kind::error, "Error", "Failed to load pattern file: " + loaded.failure()}};
  }
  return {loaded.value(),
          {UserMessage::Kind::information, "Success", "Loaded " + std::to_string(loaded.value()) + " patterns."}};
}

UserMessage load_corpus_files_at(AnalysisState& state, const std::vector<std::string>& paths) {
  const std::size_t loaded = set_corpus_files(state, paths);
  return {UserMessage::Kind::information, "Success", "Loaded " + std::to_string(loaded) + " corpus files."};
}

// Either list being empty is enough to refuse; nullopt means the search may go ahead.
std::optional<UserMessage> search_refusal(const AnalysisState& state) {
  if (state.patterns.empty() || state.corpus_file_paths.empty()) {
    return UserMessage{UserMessage::Kind::error, "Error", "Please load pattern and corpus files first."};
  }
  return std::nullopt;
}

}  // namespace quorvel
