// How much memory the process may still take before the system refuses it or
// ends the process: the smaller of the system's available memory and what is
// left under the process's control-group limit (v1 or v2), if it has one.
//
// Thread safety: a free function reading the system's figures; safe from any
// thread.
#pragma once

#include <cstdint>
#include <optional>

namespace quorvel {

// Bytes still available, or nothing when the system does not say.
std::optional<std::uint64_t> available_memory_bytes();

}  // namespace quorvel
