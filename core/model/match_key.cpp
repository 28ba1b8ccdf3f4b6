/*
 * Orders matches by a caller's list of files: the constructor turns the list into ranks, and the
 * comparison reads those before names and offsets.
 */
#include "core/model/match_key.h"

#include <algorithm>
#include <tuple>

namespace quorvel {

FileOrderLess::FileOrderLess(const std::vector<std::string>& file_order) {
  auto ranks = std::make_shared<std::unordered_map<std::string, std::size_t>>();
  // A repeated name keeps its first rank: a, b, a, c gives 0, 1 and 2.
  for (const std::string& file : file_order) ranks->emplace(file, ranks->size());
  ranks_ = std::move(ranks);
}

std::size_t FileOrderLess::rank(const std::string& file) const {
  const auto found = ranks_->find(file);
  // Unlisted files tie here, so their names decide.
  return found != ranks_->end() ? found->second : ranks_->size();
}

bool FileOrderLess::operator()(const MatchKey& a, const MatchKey& b) const {
  const std::size_t rank_a = rank(a.file);
  const std::size_t rank_b = rank(b.file);
  return std::tie(rank_a, a.file, a.start, a.end, a.label) < std::tie(rank_b, b.file, b.start, b.end, b.label);
}

void sort_in_file_order(std::vector<MatchKey>& keys, const std::vector<std::string>& file_order) {
  std::sort(keys.begin(), keys.end(), FileOrderLess(file_order));
}

}  // namespace quorvel
