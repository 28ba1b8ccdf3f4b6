// Counting types per file and merging the counts of files and shards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/type_counts.h"

namespace quorvel {
namespace {

// Builds counts from single files, by scanning text or from ready-made types, and merges them into
// the counts of a group. Each file contributes its frequencies, a range of at most 1 per type, its
// tokens and itself as one file. Merging adds all four, so it must not depend on the order or
// grouping of files. Equality covers the number of files too, which is how a file without tokens
// can still make two counts differ.
TEST(TypeCounts, OneFileCountsItsTokensByType) {
  const std::string text = "The cat saw the CAT; the end.";
  const struct {
    TypeCase type_case;
    std::size_t types;
    std::vector<std::pair<const char*, std::uint64_t>> frequencies;
  } cases[] = {
      {TypeCase::folded, 4, {{"the", 3}, {"cat", 2}, {"saw", 1}, {"end", 1}, {"The", 0}, {"CAT", 0}}},
      {TypeCase::as_written, 6, {{"The", 1}, {"the", 2}, {"cat", 1}, {"CAT", 1}, {"end", 1}, {"th", 0}}},
  };
  for (const auto& c : cases) {
    const TypeCounts counts = TypeCounts::of_file(text, c.type_case);
    EXPECT_EQ(counts.tokens(), 7u);
    EXPECT_EQ(counts.files(), 1u);
    EXPECT_EQ(counts.types(), c.types);
    for (const auto& [type, frequency] : c.frequencies) {
      // One file gives a present type a range of 1 however often it occurs; an absent type gets
      // zeros, not an error. "th" checks that the start of a stored type is not taken for a type.
      EXPECT_EQ(counts.count_of(type), (TypeCount{frequency, frequency > 0 ? 1u : 0u})) << type;
    }
  }
}

// The second text has only separators, a lone apostrophe and a combining mark, none of which can
// start a token. The file must still count, or ranges would be shown out of too few files.
TEST(TypeCounts, AFileWithoutTokensStillCountsAsAFile) {
  for (const char* text : {"", " \n\t-- ... '\u0301"}) {
    const TypeCounts counts = TypeCounts::of_file(text, TypeCase::folded);
    EXPECT_EQ(counts.tokens(), 0u);
    EXPECT_EQ(counts.types(), 0u);
    EXPECT_EQ(counts.files(), 1u);
    EXPECT_TRUE(counts.entries().empty());
  }
}

// Forms and clusters are counted from types made elsewhere; an empty match
// has the empty form.
TEST(TypeCounts, OneFileCountsTypesMadeElsewhereTheEmptyOneToo) {
  const std::vector<std::string> forms = {"kind of", "", "kind of", "sort of"};
  // The strings are counted whole, not scanned again: "kind of" stays one type, and "kind" is
  // unknown.
  const TypeCounts counts = TypeCounts::of_file_types(forms);
  EXPECT_EQ(counts.tokens(), 4u);
  EXPECT_EQ(counts.files(), 1u);
  EXPECT_EQ(counts.types(), 3u);
  EXPECT_EQ(counts.count_of("kind of"), (TypeCount{2, 1}));
  EXPECT_EQ(counts.count_of(""), (TypeCount{1, 1}));
  EXPECT_EQ(counts.count_of("kind"), (TypeCount{}));
}

// Enough distinct types to make the index grow many times over: every count
// must survive the moves.
TEST(TypeCounts, KeepEveryTypeAsTheIndexGrows) {
  constexpr int kTypes = 20000;
  const auto word = [](const char* letter, int i) {
    std::string text = letter;
    return text.append(std::to_string(i));
  };
  std::string text;
  // The later rounds look up types stored before the index grew; a type lost in a move would be
  // added again or miscounted.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kTypes; ++i) {
      text.append(word("w", i)).append(" ");
      // Even numbers also appear with a capital, which folds onto the same type: 2 x 3 = 6
      // occurrences against 3 for odd ones.
      if (i % 2 == 0) text.append(word("W", i)).append(" ");
    }
  }
  const TypeCounts counts = TypeCounts::of_file(text, TypeCase::folded);
  EXPECT_EQ(counts.types(), static_cast<std::size_t>(kTypes));
  EXPECT_EQ(counts.tokens(), 3u * (kTypes + kTypes / 2));
  for (int i = 0; i < kTypes; ++i) {
    ASSERT_EQ(counts.count_of(word("w", i)).frequency, i % 2 == 0 ? 6u : 3u) << i;
  }
  // The numbers stop at 19999, so this type was never added.
  EXPECT_EQ(counts.count_of(word("w", kTypes)).frequency, 0u);
}

const char* const kFiles[] = {
    "The dog barked. The cat slept.",
    "A dog's life: dogs and cats.",
    "",
    "the THE The tHe",
    "Caf\u00E9 au lait; the caf\u00E9 closed.",
};

// The numbers are positions in kFiles; each file is counted alone and then merged into the total.
TypeCounts merged(const std::vector<int>& files) {
  TypeCounts counts;
  for (const int file : files) counts.merge(TypeCounts::of_file(kFiles[file], TypeCase::folded));
  return counts;
}

TEST(TypeCounts, MergingAddsFrequenciesRangesTokensAndFiles) {
  const TypeCounts all = merged({0, 1, 2, 3, 4});
  EXPECT_EQ(all.files(), 5u);
  EXPECT_EQ(all.tokens(), 6u + 6u + 0u + 4u + 6u);
  const struct {
    const char* type;
    TypeCount count;
  } cases[] = {
      {"the", {7, 3}}, {"dog", {1, 1}}, {"dog's", {1, 1}}, {"caf\u00E9", {2, 1}}, {"a", {1, 1}}, {"lait", {1, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(all.count_of(c.type), c.count) << c.type;
}

// A shard's part holds the merged counts of its files; parts merged in any
// order give the whole run's counts.
TEST(TypeCounts, MergedHalvesEqualTheWhole) {
  const TypeCounts whole = merged({0, 1, 2, 3, 4});
  // Both the grouping and the order differ from the whole run, so types are first met in another
  // order; equality must not depend on that.
  TypeCounts halves = merged({3, 1});
  halves.merge(merged({4, 2, 0}));
  EXPECT_TRUE(halves == whole);

  const TypeCounts missing_one = merged({0, 1, 2, 3});
  EXPECT_FALSE(missing_one == whole);
  TypeCounts empty_file_twice = merged({0, 1, 2, 3, 4});
  empty_file_twice.merge(merged({2}));
  EXPECT_FALSE(empty_file_twice == whole);  // the same types and tokens, one more file
}

}  // namespace
}  // namespace quorvel
