// AnalysisState: what the user has loaded, and the last completed search.
//
// The window owns exactly one; the probe owns one the same way. Only the GUI
// thread touches it: a search builds its snapshot privately and the GUI
// thread installs it whole when the search completes, so no reader can ever
// see a half-built search.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/ordered_map.h"
#include "core/search/search_snapshot.h"

namespace quorvel {

// Label -> its regular expressions as written in the pattern file.
using PatternSet = OrderedMap<std::string, std::vector<std::string>>;

// The labels of patterns, in order.
std::vector<std::string> labels_of(const PatternSet& patterns);

// The inputs, and the last search that completed: the table, the
// concordance and Save all read that one, so they agree whatever happened
// to a later search.
struct AnalysisState {
  PatternSet patterns;
  OrderedMap<std::string, std::string> corpus_file_paths;  // file name -> path

  std::shared_ptr<const SearchSnapshot> snapshot;  // null before the first completed search

  // The snapshot, or no_search() before the first.
  const SearchSnapshot& last_search() const { return snapshot ? *snapshot : no_search(); }
};

}  // namespace quorvel
