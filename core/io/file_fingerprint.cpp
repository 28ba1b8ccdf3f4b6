#include "core/io/file_fingerprint.h"

#include <sys/stat.h>

#include <cstring>

namespace quorvel {

namespace {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

// A strong 64-bit finaliser (the one of SplitMix64): every input bit moves
// about half of the output bits.
std::uint64_t mix(std::uint64_t value) noexcept {
  value ^= value >> 30;
  value *= 0xBF58476D1CE4E5B9ull;
  value ^= value >> 27;
  value *= 0x94D049BB133111EBull;
  value ^= value >> 31;
  return value;
}

}  // namespace

std::uint64_t content_hash(std::string_view bytes) noexcept {
  // Four independent lanes keep the multiplier busy; the length goes in last
  // so that a content and the same content with zeros appended differ.
  std::uint64_t lanes[4] = {kMultiplier, kMultiplier * 3, kMultiplier * 5, kMultiplier * 7};
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left >= 32) {
    for (std::uint64_t& lane : lanes) {
      std::uint64_t word;
      std::memcpy(&word, data, sizeof word);
      lane = (lane ^ word) * kMultiplier;
      lane ^= lane >> 29;
      data += sizeof word;
    }
    left -= 32;
  }
  std::uint64_t tail = 0;
  std::size_t lane = 0;
  while (left >= 8) {
    std::memcpy(&tail, data, sizeof tail);
    lanes[lane] = mix(lanes[lane] ^ tail);
    ++lane;
    data += 8;
    left -= 8;
  }
  tail = 0;
  std::memcpy(&tail, data, left);
  std::uint64_t hash = mix(lanes[0] ^ tail) ^ mix(lanes[1] + 1) ^ mix(lanes[2] + 2) * 3 ^ mix(lanes[3] + 3) * 5;
  return mix(hash ^ bytes.size());
}

std::optional<std::int64_t> modification_nanoseconds(const std::string& path) noexcept {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

}  // namespace quorvel
