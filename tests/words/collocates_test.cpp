// Collocate windows around a label's matches, and the collocates table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/model/collocates.h"

namespace quorvel {
namespace {

struct Windows {
  std::vector<std::pair<std::string, std::uint64_t>> observed;  // type and O, by type
  std::uint64_t window = 0;                                     // W
  std::uint64_t nodes = 0;                                      // M
  bool operator==(const Windows&) const = default;
};

Windows windows_of(const CollocateCounts& counts) {
  Windows windows{{}, counts.window_types.tokens(), counts.nodes};
  for (const TypeEntry& entry : counts.window_types.entries()) {
    windows.observed.emplace_back(std::string(entry.type), entry.count.frequency);
  }
  std::sort(windows.observed.begin(), windows.observed.end());
  return windows;
}

void PrintTo(const Windows& windows, std::ostream* out) {
  *out << "W " << windows.window << ", M " << windows.nodes << ":";
  for (const auto& [type, observed] : windows.observed) *out << " " << type << "=" << observed;
}

// Letters a..h stand at code points 0, 2, ..., 14.
constexpr const char* kLetters = "a b c d e f g h";

TEST(CollocateWindows, HoldTheTokensAroundEachNodeOnce) {
  const struct {
    const char* what;
    const char* text;
    std::vector<MatchSpan> nodes;  // code points
    CollocateWindow window;
    Windows expected;
  } cases[] = {
      {"one node", kLetters, {{6, 7}}, {2, 2}, {{{"b", 1}, {"c", 1}, {"e", 1}, {"f", 1}}, 4, 1}},
      {"uneven sides", kLetters, {{6, 7}}, {1, 3}, {{{"c", 1}, {"e", 1}, {"f", 1}, {"g", 1}}, 4, 1}},
      {"at the file's start and end", kLetters, {{0, 1}, {14, 15}}, {2, 2},
       {{{"b", 1}, {"c", 1}, {"f", 1}, {"g", 1}}, 4, 2}},
      // c's window reaches e, a node, which fills one of its two places on the
      // right and is then taken out; d is in both windows and counts once.
      {"overlapping windows, a node in another's window", kLetters, {{4, 5}, {8, 9}}, {2, 2},
       {{{"a", 1}, {"b", 1}, {"d", 1}, {"f", 1}, {"g", 1}}, 5, 2}},
      {"a node over several tokens", kLetters, {{2, 5}}, {2, 2}, {{{"a", 1}, {"d", 1}, {"e", 1}}, 3, 1}},
      {"a node inside a token", "unhappy days ahead now", {{2, 7}}, {2, 2}, {{{"ahead", 1}, {"days", 1}}, 2, 1}},
      {"an empty node between tokens", kLetters, {{3, 3}}, {2, 2},
       {{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}, 4, 1}},
      {"a one-token file", "word", {{0, 4}}, {5, 5}, {{}, 0, 1}},
      {"types folded", "The cat saw THE dog", {{8, 11}}, {2, 2}, {{{"cat", 1}, {"dog", 1}, {"the", 2}}, 4, 1}},
      {"no nodes", kLetters, {}, {5, 5}, {{}, 0, 0}},
  };
  for (const auto& c : cases) {
    const CorpusText text(c.text);
    EXPECT_EQ(windows_of(collocate_counts(text, c.nodes, c.window, TypeCase::folded)), c.expected) << c.what;
  }
}

TEST(CollocateWindows, CountInCodePointsBeyondASCII) {
  const CorpusText text("\u00E9t\u00E9 \u2014 l\u2019\u00E9t\u00E9 chaud");  // été — l’été chaud
  const Windows windows = windows_of(collocate_counts(text, std::vector<MatchSpan>{{6, 11}}, {1, 1}, TypeCase::folded));
  EXPECT_EQ(windows, (Windows{{{"chaud", 1}, {"\u00E9t\u00E9", 1}}, 2, 1}));
}

// Two files, x the label's nodes, one position on each side:
//   "x a x b c a x"  windows hold a, b, a (positions 1, 3, 5);
//   "c a x a"        windows hold a, a.
// N = 11, M = 4, W = 5; a: O = 4, F = 4; b: O = 1, F = 1. The figures come
// from SciPy 1.10, as in collocation_measures_test.cpp.
TEST(Collocates, TableRanksByLogDiceWithTheMeasures) {
  const std::vector<std::pair<const char*, std::vector<MatchSpan>>> files = {
      {"x a x b c a x", {{0, 1}, {4, 5}, {12, 13}}},
      {"c a x a", {{4, 5}}},
  };
  CollocateCounts counts;
  TypeCounts corpus;
  for (const auto& [content, nodes] : files) {
    const CorpusText text(content);
    counts.merge(collocate_counts(text, nodes, {1, 1}, TypeCase::folded));
    corpus.merge(TypeCounts::of_file(content, TypeCase::folded));
  }

  const ReportTable table = collocates_table(counts, corpus, {1, 1});
  EXPECT_EQ(table.headings, (std::vector<std::string>{"COLLOCATE", "IN WINDOWS", "FREQUENCY", "MI", "T-SCORE",
                                                      "LOG-DICE", "LOG-LIKELIHOOD"}));
  std::vector<std::vector<std::string>> rows;
  for (const auto& row : table.rows) {
    rows.emplace_back();
    for (const ReportCell& cell : row) rows.back().push_back(cell_text(cell));
  }
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"a", "4", "4", "1.138", "1.091", "14.0", "9.417"},
                      {"b", "1", "1", "1.138", "0.545", "12.678", "1.698"},
                  }));

  EXPECT_EQ(collocates_table(counts, corpus, {}).rows.size(), 1u) << "b is under the default minimums";
  EXPECT_EQ(collocates_table(counts, corpus, {1, 5}).rows.size(), 0u) << "a's F is 4";
}

}  // namespace
}  // namespace quorvel
