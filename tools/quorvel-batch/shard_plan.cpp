#include "tools/quorvel-batch/shard_plan.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace quorvel::batch {

std::vector<std::size_t> files_of_shard(const std::vector<std::uint64_t>& sizes, std::size_t index,
                                        std::size_t count) {
  std::vector<std::size_t> by_size(sizes.size());
  std::iota(by_size.begin(), by_size.end(), std::size_t{0});
  // Stable: equal sizes keep corpus order, so the plan depends on nothing else.
  std::stable_sort(by_size.begin(), by_size.end(),
                   [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });

  // Bytes, then files: empty files spread over the shards too.
  std::vector<std::pair<std::uint64_t, std::size_t>> load(count, {0, 0});
  std::vector<std::size_t> mine;
  for (const std::size_t file : by_size) {
    const auto lightest = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    load[lightest].first += sizes[file];
    ++load[lightest].second;
    if (lightest == index) mine.push_back(file);
  }
  std::sort(mine.begin(), mine.end());
  return mine;
}

}  // namespace quorvel::batch
