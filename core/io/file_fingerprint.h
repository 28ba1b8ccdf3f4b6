// What identifies one state of a file's content: its size, its modification
// time and a hash of its bytes, so that lines found again in a file later
// can be refused when the file is no longer the one that was counted.
//
// The functions keep no state; they may run on any thread at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

struct FileFingerprint {
  std::uint64_t size = 0;
  std::int64_t modified_nanoseconds = 0;  // since the epoch
  std::uint64_t hash = 0;                 // content_hash of the bytes

  bool operator==(const FileFingerprint&) const = default;
};

// A fast 64-bit hash of bytes (eight bytes at a time, multiplied and mixed):
// for telling one content from another, not for security.
std::uint64_t content_hash(std::string_view bytes) noexcept;

// The modification time of the file at path, or nullopt when it cannot be
// read (the file is gone).
std::optional<std::int64_t> modification_nanoseconds(const std::string& path) noexcept;

}  // namespace quorvel
