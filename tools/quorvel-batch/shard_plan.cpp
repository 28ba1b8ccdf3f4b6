#include "tools/quorvel-batch/shard_plan.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>
#include <tuple>

namespace quorvel::batch {

std::vector<std::size_t> files_of_shard(const std::vector<std::uint64_t>& sizes, std::size_t index,
                                        std::size_t count) {
  std::vector<std::size_t> by_size(sizes.size());
  std::iota(by_size.begin(), by_size.end(), std::size_t{0});
  // Stable: equal sizes keep corpus order, so the plan depends on nothing else.
  std::stable_sort(by_size.begin(), by_size.end(),
                   [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });

  // A shard that has no file yet is lighter than any that has one, so the
  // first files go to shards 0, 1, 2... in turn; only the shards that got a
  // file are kept, never one entry per shard: the count may be in the
  // billions. Load: bytes, then files (empty files spread too), then index.
  using Load = std::tuple<std::uint64_t, std::size_t, std::size_t>;
  std::priority_queue<Load, std::vector<Load>, std::greater<>> used;
  std::size_t first_unused = 0;
  std::vector<std::size_t> mine;
  for (const std::size_t file : by_size) {
    Load lightest{0, 0, first_unused};
    if (first_unused < count) {
      ++first_unused;
    } else {
      lightest = used.top();
      used.pop();
    }
    auto& [bytes, files, shard] = lightest;
    bytes += sizes[file];
    ++files;
    if (shard == index) mine.push_back(file);
    used.push(lightest);
  }
  std::sort(mine.begin(), mine.end());
  return mine;
}

}  // namespace quorvel::batch
