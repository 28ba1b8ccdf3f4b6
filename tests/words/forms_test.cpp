// A label's forms: what its matches caught, as the researcher reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/tokens.h"
#include "core/model/forms_table.h"

namespace quorvel {
namespace {

// Follows a match from raw text to the rows of a report. The text first becomes a form through
// form_type, or a cluster through cluster_types when neighbouring tokens are wanted. Each file's
// list of types is then counted on its own and merged, since merging is what raises the range and
// the number of files. The tables built from the merged counts are compared as cell text, so
// order, rounding and the "3 / 6" style of range are all checked together.
TEST(Forms, JoinWhitespaceRunsAndLowercaseUnlessCaseMatters) {
  const struct {
    const char* match;
    const char* folded;
    const char* as_written;
  } cases[] = {
      {"Kind  of", "kind of", "Kind of"},
      {"kind\n\tOF", "kind of", "kind OF"},
      {"  n't ", " n't ", " n't "},                        // not trimmed: the match is what it is
      {"\u0130S\u00A0\u3000NOT", "is not", "\u0130S NOT"},  // NBSP and ideographic space are whitespace
      {"a\u200Bb", "a\u200Bb", "a\u200Bb"},                 // a zero-width space is not
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(form_type(c.match, TypeCase::folded), c.folded) << c.match;
    EXPECT_EQ(form_type(c.match, TypeCase::as_written), c.as_written) << c.match;
  }
}

// Each inner list stands for one file. It must be counted separately before merging, because one
// joint list would give every form a range of 1.
TypeCounts forms_of(const std::vector<std::vector<std::string>>& files_matches) {
  TypeCounts forms;
  for (const auto& matches : files_matches) {
    std::vector<std::string> types;
    for (const std::string& match : matches) types.push_back(form_type(match, TypeCase::folded));
    // A file without matches is merged too: it adds no form but still counts in the 6 of "3 / 6".
    forms.merge(TypeCounts::of_file_types(types));
  }
  return forms;
}

TEST(Forms, TableListsEachLabelsFormsWithRangeAndShare) {
  const std::vector<LabelForms> labels = {
      {"NEGATION", forms_of({{"not", "Not", "n't"}, {"never", "NOT"}, {}, {"n't"}, {"no"}, {"not", "no"}})},
      {"EMPTY", forms_of({{}, {}, {}, {}, {}, {}})},
      {"HEDGE", forms_of({{"kind  of"}, {}, {"Sort of", "kind\nof"}, {}, {}, {}})},
  };
  const ReportTable table = forms_table(labels);
  EXPECT_EQ(table.headings, (std::vector<std::string>{"PATTERN", "FORM", "FREQUENCY", "RANGE", "% OF MATCHES"}));
  std::vector<std::vector<std::string>> rows;
  for (const auto& row : table.rows) {
    rows.emplace_back();
    for (const ReportCell& cell : row) rows.back().push_back(cell_text(cell));
  }
  // NEGATION has 9 matches, 4 of them "not" in files 1, 2 and 6, hence 3 / 6 and 4 / 9 = 44.444.
  // The share is taken within the label, so HEDGE starts again with 2 / 3 = 66.667. Labels keep
  // their given order, "n't" precedes "no" on a tie, and EMPTY adds no row.
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"NEGATION", "not", "4", "3 / 6", "44.444"},
                      {"NEGATION", "n't", "2", "2 / 6", "22.222"},
                      {"NEGATION", "no", "2", "2 / 6", "22.222"},
                      {"NEGATION", "never", "1", "1 / 6", "11.111"},
                      {"HEDGE", "kind of", "2", "2 / 6", "66.667"},
                      {"HEDGE", "sort of", "1", "1 / 6", "33.333"},
                  }));
}

using Clusters = std::vector<std::string>;

// "not" at code points 5, 18 and 26; "happy" inside "unhappy"; a match
// over a run of whitespace.
TEST(Clusters, TakeTheFormWithFullSidesOfTokens) {
  const char* const negation = "I do not know. Do NOT go! not";
  // Spans are half-open: {5, 8} covers code points 5, 6 and 7.
  const std::vector<MatchSpan> nots = {{5, 8}, {18, 21}, {26, 29}};
  const struct {
    const char* what;
    const char* text;
    std::vector<MatchSpan> matches;
    // Tokens wanted before the match, then after it: {2, 0} turns the match at 18 into "know do
    // not".
    ClusterSpan span;
    TypeCase type_case;
    Clusters clusters;
  } cases[] = {
      {"one each side; the last has none after it", negation, nots, {1, 1}, TypeCase::folded,
       {"do not know", "do not go"}},
      {"two before, across sentences", negation, nots, {2, 0}, TypeCase::folded, {"i do not", "know do not", "not go not"}},
      {"the form alone", negation, nots, {0, 0}, TypeCase::folded, {"not", "not", "not"}},
      {"as written", negation, nots, {1, 0}, TypeCase::as_written, {"do not", "Do NOT", "go not"}},
      {"too few tokens before the first", negation, nots, {3, 0}, TypeCase::folded, {"not know do not", "do not go not"}},
      {"a match inside a token has no token before it", "unhappy days", {{2, 7}}, {1, 1}, TypeCase::folded, {}},
      {"a match inside a token, after it", "unhappy days", {{2, 7}}, {0, 1}, TypeCase::folded, {"happy days"}},
      {"whitespace in and around the match", "a kind \n of thing", {{1, 12}}, {1, 1}, TypeCase::folded,
       {"a kind of thing"}},
  };
  for (const auto& c : cases) {
    const CorpusText text(c.text);
    EXPECT_EQ(cluster_types(text, c.matches, c.span, c.type_case), c.clusters) << c.what;
  }
}

TEST(Clusters, TableCountsFrequencyAndRange) {
  TypeCounts clusters = TypeCounts::of_file_types(Clusters{"do not know", "do not go"});
  // "do not go" is now in two files, so it must overtake "do not know", which was listed first.
  clusters.merge(TypeCounts::of_file_types(Clusters{"do not go"}));
  clusters.merge(TypeCounts::of_file_types(Clusters{}));
  const ReportTable table = clusters_table(clusters);
  EXPECT_EQ(table.headings, (std::vector<std::string>{"CLUSTER", "FREQUENCY", "RANGE"}));
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(cell_text(table.rows[0][0]) + "|" + cell_text(table.rows[0][1]) + "|" + cell_text(table.rows[0][2]),
            "do not go|2|2 / 3");
  EXPECT_EQ(cell_text(table.rows[1][0]) + "|" + cell_text(table.rows[1][1]) + "|" + cell_text(table.rows[1][2]),
            "do not know|1|1 / 3");
}

}  // namespace
}  // namespace quorvel
