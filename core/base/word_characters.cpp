/*
 * Answers what class a code point has and what its simple lowercase is, from generated range
 * tables. For the first 65,536 code points a byte array built at compile time holds the class in
 * its low two bits and a lowercase flag in the third. Higher code points go to binary searches,
 * which need the tables sorted by first and free of overlaps.
 */
#include "core/base/word_characters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace quorvel {
namespace {

struct CodePointRange {
  char32_t first, last;
};

// Covers every step-th code point from first to last, each lowercased by adding delta. With first
// 0x100, step 2 and delta 1, 0x102 maps to 0x103 while 0x101 is left alone.
struct LowercaseRun {
  char32_t first, last, step;
  std::int32_t delta;
};

#include "core/base/word_characters_table.inc"

// Most text is in the Basic Multilingual Plane: there one byte per code
// point answers both questions at once (64 KiB, built by the compiler). The
// other planes search the ranges.
constexpr std::uint8_t kClassBits = 0x03;
constexpr std::uint8_t kHasLowercase = 0x04;
constexpr char32_t kPlaneSize = 0x10000;

template <std::size_t N>
constexpr void mark_ranges(std::array<std::uint8_t, kPlaneSize>& table, const CodePointRange (&ranges)[N],
                           CharacterClass character) {
  for (const CodePointRange& range : ranges) {
    for (char32_t c = range.first; c <= range.last && c < kPlaneSize; ++c) {
      // Overwrites the whole byte, so the classes must be marked before the lowercase flags are
      // added, or the flags would be lost.
      table[c] = static_cast<std::uint8_t>(character);
    }
  }
}

constexpr std::array<std::uint8_t, kPlaneSize> kBasicPlane = [] {
  std::array<std::uint8_t, kPlaneSize> table{};
  mark_ranges(table, kWordRanges, CharacterClass::word);
  mark_ranges(table, kMarkRanges, CharacterClass::mark);
  for (const LowercaseRun& run : kLowercaseRuns) {
    for (char32_t c = run.first; c <= run.last && c < kPlaneSize; c += run.step) table[c] |= kHasLowercase;
  }
  return table;
}();

template <std::size_t N>
bool in_ranges(const CodePointRange (&ranges)[N], char32_t c) {
  // Finds the first range starting beyond c; only the range just before it can contain c.
  const auto after = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                      [](char32_t value, const CodePointRange& range) { return value < range.first; });
  return after != std::begin(ranges) && c <= std::prev(after)->last;
}

}  // namespace

CharacterClass character_class(char32_t c) {
  if (c < kPlaneSize) return static_cast<CharacterClass>(kBasicPlane[c] & kClassBits);
  if (in_ranges(kWordRanges, c)) return CharacterClass::word;
  if (in_ranges(kMarkRanges, c)) return CharacterClass::mark;
  return CharacterClass::other;
}

char32_t simple_lowercase(char32_t c) {
  // The flag spares most characters the search; the search is still needed to find the delta.
  if (c < kPlaneSize && (kBasicPlane[c] & kHasLowercase) == 0) return c;
  const auto after = std::upper_bound(std::begin(kLowercaseRuns), std::end(kLowercaseRuns), c,
                                      [](char32_t value, const LowercaseRun& run) { return value < run.first; });
  if (after == std::begin(kLowercaseRuns)) return c;
  const LowercaseRun& run = *std::prev(after);
  if (c > run.last || (c - run.first) % run.step != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
}

const char* word_characters_unicode_version() { return kWordCharactersUnicodeVersion; }

}  // namespace quorvel
