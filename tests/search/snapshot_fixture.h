// Snapshots made by hand for tests of what reads them: files with their
// words and counts, as a search would have left them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/search/search_snapshot.h"

namespace quorvel::testing {

struct FileFixture {
  std::string name;
  std::uint64_t words = 0;
  std::vector<std::pair<std::string, std::uint64_t>> counts;  // label, count, in the search's order
};

// A snapshot of a search for labels (each its own expression) that left
// files, in order, with no texts or spans.
inline std::shared_ptr<const SearchSnapshot> snapshot_of(const std::vector<std::string>& labels,
                                                         const std::vector<FileFixture>& files) {
  SearchInputs inputs;
  for (const std::string& label : labels) inputs.pattern_set.push_back({label, {label}});
  auto snapshot = std::make_shared<SearchSnapshot>(std::move(inputs));
  for (const FileFixture& fixture : files) {
    auto file = std::make_shared<FileSearchResult>();
    file->file_name = fixture.name;
    file->words = fixture.words;
    for (const auto& [label, count] : fixture.counts) file->counts.assign(label, count);
    snapshot->add_file(std::move(file));
  }
  return snapshot;
}

}  // namespace quorvel::testing
