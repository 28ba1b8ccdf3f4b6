// Which corpus files each shard searches. Pure and thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel::batch {

// The positions (ascending) of the files that shard `index` of `count`
// searches, given every file's size in corpus order. Largest files first,
// each to the shard with the fewest bytes so far (then the fewest files, then
// the lowest index):
// shards end up close in size, and every array task that sees the same sizes
// computes the same plan without talking to the others.
std::vector<std::size_t> files_of_shard(const std::vector<std::uint64_t>& sizes, std::size_t index,
                                        std::size_t count);

}  // namespace quorvel::batch
