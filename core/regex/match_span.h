// MatchSpan: where one match lies in a decoded text. Plain data.
#pragma once

#include <cstdint>
#include <vector>

namespace quorvel {

// One match: code-point offsets into a decoded text, end exclusive, start ==
// end for an empty match. 32 bits each: a stored text is at most 4 Gi code
// points (the search refuses longer ones), and a pattern that matches at every
// position stores one span per character, so every byte here counts.
struct MatchSpan {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool operator==(const MatchSpan&) const = default;
};

using SpanList = std::vector<MatchSpan>;

}  // namespace quorvel
