// kUnbounded: "no upper bound" for widths and limits counted in 64 bits.
//
// Thread safety: a constant.
#pragma once

#include <cstdint>
#include <limits>

namespace quorvel {

inline constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

}  // namespace quorvel
