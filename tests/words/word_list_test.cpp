// The word list table over a few small files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/word_list.h"

namespace quorvel {
namespace {

// Turns a few short texts into a word list and compares the table cell by cell as text. Each text
// is counted as its own file and merged, so the empty one still counts in the range's total. The
// table then sorts by falling frequency, breaks ties by code point and applies the minimum.
TypeCounts counts_of(const std::vector<const char*>& files, TypeCase type_case) {
  TypeCounts counts;
  for (const char* file : files) counts.merge(TypeCounts::of_file(file, type_case));
  return counts;
}

// Takes the cells as the report writes them, so rounding and the range's format are tested too.
std::vector<std::vector<std::string>> texts_of(const ReportTable& table) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& row : table.rows) {
    rows.emplace_back();
    for (const ReportCell& cell : row) rows.back().push_back(cell_text(cell));
  }
  return rows;
}

// 12 tokens in three files, one of them empty: "the" in two files, "dog" in
// two, the rest once each and tied, in code-point order ("z" before "é").
const std::vector<const char*> kFiles = {"The cat saw the dog.", "A dog's bone, The dog. Zoo \u00E9t\u00E9", ""};

TEST(WordList, ListsTypesByFrequencyThenCodePointWithRangeAndRate) {
  const ReportTable table = word_list_table(counts_of(kFiles, TypeCase::folded));
  EXPECT_EQ(table.headings, (std::vector<std::string>{"TYPE", "FREQUENCY", "RANGE", "PER 1,000 TOKENS"}));
  // Rates are per 1,000 of all 12 tokens: 3 / 12 gives 250.0. "dog's" is a type of its own and
  // adds nothing to "dog".
  EXPECT_EQ(texts_of(table), (std::vector<std::vector<std::string>>{
                                 {"the", "3", "2 / 3", "250.0"},
                                 {"dog", "2", "2 / 3", "166.667"},
                                 {"a", "1", "1 / 3", "83.333"},
                                 {"bone", "1", "1 / 3", "83.333"},
                                 {"cat", "1", "1 / 3", "83.333"},
                                 {"dog's", "1", "1 / 3", "83.333"},
                                 {"saw", "1", "1 / 3", "83.333"},
                                 {"zoo", "1", "1 / 3", "83.333"},
                                 {"\u00E9t\u00E9", "1", "1 / 3", "83.333"},
                             }));
}

TEST(WordList, AsWrittenCapitalsSortBeforeSmallLettersOnATie) {
  // Unfolded, "The" occurs twice and "the" once, so the inclusive minimum of 2 keeps only "The"
  // and "dog".
  const ReportTable table = word_list_table(counts_of(kFiles, TypeCase::as_written), 2);
  EXPECT_EQ(texts_of(table), (std::vector<std::vector<std::string>>{
                                 {"The", "2", "2 / 3", "166.667"},
                                 {"dog", "2", "2 / 3", "166.667"},
                             }));
}

TEST(WordList, AMinimumFrequencyLeavesOutRareTypes) {
  const ReportTable table = word_list_table(counts_of(kFiles, TypeCase::folded), 3);
  // The rate stays 250.0: types left out still count in the token total.
  EXPECT_EQ(texts_of(table), (std::vector<std::vector<std::string>>{{"the", "3", "2 / 3", "250.0"}}));
}

TEST(WordList, NoTokensGiveNoRows) {
  // Two files but no tokens: the headings remain, and no rate is worked out from a total of 0.
  const ReportTable table = word_list_table(counts_of({"", "..."}, TypeCase::folded));
  EXPECT_EQ(table.headings.size(), 4u);
  EXPECT_TRUE(table.rows.empty());
}

}  // namespace
}  // namespace quorvel
