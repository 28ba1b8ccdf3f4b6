/*
 * Builds and answers lookups on the results of one search. A file name leads through positions_ to
 * an index into files_, and the index stays valid because files are only appended or replaced in
 * place. Unknown names and labels give null or 0, not an error.
 */
#include "core/search/search_snapshot.h"

namespace quorvel {

std::uint64_t FileSearchResult::count(const std::string& label) const {
  const std::uint64_t* found = counts.find(label);
  return found != nullptr ? *found : 0;
}

bool FileSearchResult::keeps_lines_of(const std::string& label) const {
  // Spans may outlast the text, and without the text no line can be cut from them.
  if (!text) return false;
  const auto* label_spans = spans.find(label);
  return label_spans != nullptr && *label_spans != nullptr;
}

bool FileSearchResult::needs_finding_again(const std::string& label) const {
  // An empty path leaves no file to read again, and a zero count leaves nothing to find.
  return !text && !path.empty() && count(label) > 0;
}

SearchSnapshot::SearchSnapshot(SearchInputs inputs) : inputs_(std::move(inputs)) {
  labels_.reserve(inputs_.pattern_set.size());
  for (const auto& [label, expressions] : inputs_.pattern_set) labels_.push_back(label);
}

void SearchSnapshot::add_file(std::shared_ptr<const FileSearchResult> file) {
  // The size before the append is the new file's index: after a and b, c gets 2. Adding a again
  // keeps index 0 and overwrites files_[0]. file must not be null.
  const auto [position, added] = positions_.try_emplace(file->file_name, files_.size());
  if (added) {
    files_.push_back(std::move(file));
  } else {
    files_[position->second] = std::move(file);
  }
}

const FileSearchResult* SearchSnapshot::find_file(const std::string& name) const {
  const auto position = positions_.find(name);
  return position == positions_.end() ? nullptr : files_[position->second].get();
}

std::shared_ptr<const FileSearchResult> SearchSnapshot::shared_file(const std::string& name) const {
  const auto position = positions_.find(name);
  return position == positions_.end() ? nullptr : files_[position->second];
}

std::uint64_t SearchSnapshot::count(const std::string& file_name, const std::string& label) const {
  const FileSearchResult* file = find_file(file_name);
  return file != nullptr ? file->count(label) : 0;
}

std::uint64_t SearchSnapshot::total_words() const {
  std::uint64_t words = 0;
  for (const auto& file : files_) words += file->words;
  return words;
}

const SearchSnapshot& no_search() {
  static const SearchSnapshot none;
  return none;
}

}  // namespace quorvel
