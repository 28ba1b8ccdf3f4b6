// MatchEndCandidates: where a prefilter says one expression's matches may
// end in one text, as the searcher reads it. Plain data.
#pragma once

#include <cstddef>
#include <bitset>
#include <cstdint>
#include <vector>

namespace quorvel {

// Every match of the expression in the text ends at one of ends (byte
// offsets, ascending, no repeats), starts at most max_match_bytes and
// max_match_code_points before its end (both as large as their types go
// where the width is unbounded), and holds none of the separators: so it
// starts after the last of them before its end. An empty list means the
// expression has no match in the text.
struct MatchEndCandidates {
  std::vector<std::uint32_t> ends;
  std::size_t max_match_bytes = 0;
  std::uint64_t max_match_code_points = 0;
  std::bitset<128> separators;  // by ASCII code: characters no match holds
};

}  // namespace quorvel
