// The dispersion and comparison tables as a reader sees them: which cells
// are filled, how each figure is rounded and written, and which rows are
// marked. The figures themselves are the measures' tests' business; the
// literals here were worked out by hand with Python's math module (the
// Welch p of one degree of freedom is Cauchy's: 1 − 2·atan(t)/π; the
// Mann-Whitney p is erfc(z/√2) with z = (U − n₁n₂/2 − ½)/σ, σ² corrected
// for the tie).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/comparison_table.h"
#include "core/model/dispersion_table.h"
#include "tests/search/snapshot_fixture.h"

namespace quorvel {
namespace {

using Texts = std::vector<std::vector<std::string>>;

Texts texts_of(const ReportTable& table) {
  Texts texts;
  for (const auto& row : table.rows) {
    std::vector<std::string> cells;
    for (const ReportCell& cell : row) cells.push_back(cell_text(cell));
    texts.push_back(cells);
  }
  return texts;
}

using testing::FileFixture;

// A search's files and the labels loaded now (the tables' rows).
struct Searched {
  std::shared_ptr<const SearchSnapshot> snapshot;
  std::vector<std::string> labels;
};

Searched state_of(const std::vector<std::string>& labels, const std::vector<FileFixture>& files) {
  return {testing::snapshot_of(labels, files), labels};
}

ReportTable dispersion_of(const Searched& searched) { return dispersion_table(*searched.snapshot, searched.labels); }

LabelComparisons comparisons_of(const Searched& searched, const ComparedGroups& groups) {
  return compare_groups_of(*searched.snapshot, searched.labels, groups);
}

TEST(DispersionTable, RowsFollowThePatternsWithRoundedMeasuresAndEmptyUndefinedCells) {
  // SPREAD: 1, 2, 4 over 100, 200, 700 words: DP = 0.128571..., DPnorm = 0.142857...
  // CLUMPED: 5, 0, 5: DP = 0.4, DPnorm = 0.4444...; NONE has no match; LATE
  // is a label the search did not cover (loaded after it).
  const Searched state = state_of({"SPREAD", "CLUMPED", "NONE", "LATE"},
                                       {{"a.txt", 100, {{"SPREAD", 1}, {"CLUMPED", 5}, {"NONE", 0}}},
                                        {"b.txt", 200, {{"SPREAD", 2}, {"CLUMPED", 0}, {"NONE", 0}}},
                                        {"c.txt", 700, {{"SPREAD", 4}, {"CLUMPED", 5}, {"NONE", 0}}}});
  const ReportTable table = dispersion_of(state);
  EXPECT_EQ(table.headings,
            (std::vector<std::string>{"PATTERN", "TOTAL", "PER 1,000 WORDS", "RANGE", "DP", "DPNORM"}));
  EXPECT_EQ(texts_of(table), (Texts{{"SPREAD", "7", "7.0", "3 / 3", "0.1286", "0.1429"},
                                    {"CLUMPED", "10", "10.0", "2 / 3", "0.4", "0.4444"},
                                    {"NONE", "0", "0.0", "0 / 3", "", ""},
                                    {"LATE", "0", "0.0", "0 / 3", "", ""}}));
}

// What the tab shows and batch writes, at its edges: DP and DPnorm keep a
// fourth decimal (3, 1, 6 over 100, 200, 700 words: DP 0.2, DPnorm 2/9); a
// rate of exactly 7.8125 rounds its tie to the even digit; one file has a DP
// of 0 and no DPnorm.
TEST(DispersionTable, FourDecimalsForTheMeasuresTiesToEvenAndOneFileHasNoDpNorm) {
  EXPECT_EQ(texts_of(dispersion_of(state_of({"X"}, {{"a.txt", 100, {{"X", 3}}},
                                                        {"b.txt", 200, {{"X", 1}}},
                                                        {"c.txt", 700, {{"X", 6}}}}))),
            (Texts{{"X", "10", "10.0", "3 / 3", "0.2", "0.2222"}}));
  EXPECT_EQ(texts_of(dispersion_of(state_of({"X"}, {{"a.txt", 128, {{"X", 1}}}}))),
            (Texts{{"X", "1", "7.812", "1 / 1", "0.0", ""}}));
}

TEST(DispersionTable, FilesWithoutWordsLeaveTheRateAndMeasuresEmpty) {
  const ReportTable table = dispersion_of(state_of({"X"}, {{"empty.txt", 0, {{"X", 0}}}}));
  EXPECT_EQ(texts_of(table), (Texts{{"X", "0", "", "0 / 1", "", ""}}));
}

TEST(DispersionTable, NoSearchMeansHeadingsOnly) {
  const ReportTable table = dispersion_of(state_of({"X"}, {}));
  EXPECT_EQ(table.headings.size(), 6u);
  EXPECT_TRUE(table.rows.empty());
}

// Groups A (a1, a2) and B (b1, b2); "loose.txt" belongs to no group, and
// "unsearched.txt" is in group B by the metadata but not in the search.
FileGrouping fixture_grouping() {
  FileGrouping grouping;
  grouping.groups = {{"learners", {"a1.txt", "a2.txt"}},
                     {"natives", {"b1.txt", "b2.txt", "unsearched.txt"}},
                     {"teachers", {"t.txt"}}};
  grouping.files_without_row = {"loose.txt"};
  return grouping;
}

Searched comparison_state() {
  return state_of({"X", "Z"}, {{"a1.txt", 1000, {{"X", 10}}},
                               {"a2.txt", 1000, {{"X", 20}}},
                               {"b1.txt", 2000, {{"X", 5}}},
                               {"b2.txt", 2000, {{"X", 5}}},
                               {"t.txt", 1000, {{"X", 900}}},
                               {"loose.txt", 500, {{"X", 400}}}});
}

TEST(ComparisonTable, FiguresAreRoundedAndTheSignificantRowIsMarked) {
  const ComparedGroups groups = compared_groups(fixture_grouping(), "learners", "natives").value();
  const ReportTable table = comparison_table(comparisons_of(comparison_state(), groups), groups);
  EXPECT_EQ(table.headings,
            (std::vector<std::string>{
                "PATTERN", "COUNT (A: learners)", "PER 1,000 WORDS (A: learners)", "MEAN RATE (A: learners)",
                "SD (A: learners)", "COUNT (B: natives)", "PER 1,000 WORDS (B: natives)",
                "MEAN RATE (B: natives)", "SD (B: natives)", "LOG-LIKELIHOOD", "P", "P (BONFERRONI)", "LOG RATIO",
                "WELCH T", "WELCH P", "MANN-WHITNEY U", "MANN-WHITNEY P", "SIGNIFICANT"}));
  // X: f_A = 30 of 2,000 words, f_B = 10 of 4,000; G² = 29.0392279..., p =
  // 7.0927398e-08, one label compared (Z has no match) so Bonferroni keeps
  // it; rates 10, 20
  // against 2.5, 2.5: t = 2.5 on 1 df, p = 0.2422379; U = 4, p = 0.2206714.
  // Z has no match: G² = 0 and p = 1 are defined, and U = n₁n₂/2 = 2 of
  // four tied rates, but no test has a p.
  EXPECT_EQ(texts_of(table),
            (Texts{{"X", "30", "15.0", "15.0", "7.071", "10", "2.5", "2.5", "0.0", "29.039", "7.093e-08",
                    "7.093e-08", "2.585", "2.5", "0.2422", "4.0", "0.2207", "*"},
                   {"Z", "0", "0.0", "0.0", "0.0", "0", "0.0", "0.0", "0.0", "0.0", "1.0", "1.0", "", "", "", "2.0",
                    "", ""}}));
}

TEST(ComparisonTable, AllOtherFilesTakesEveryOtherGroupButNotUngroupedFiles) {
  const ComparedGroups groups = compared_groups(fixture_grouping(), "learners", kAllOtherFiles).value();
  EXPECT_EQ(groups.files_a, (std::vector<std::string>{"a1.txt", "a2.txt"}));
  EXPECT_EQ(groups.files_b, (std::vector<std::string>{"b1.txt", "b2.txt", "unsearched.txt", "t.txt"}));
  // The unsearched file is left out: B pools 5 + 5 + 900 matches of 5,000 words.
  const LabelComparisons comparisons = comparisons_of(comparison_state(), groups);
  EXPECT_EQ(comparisons.comparisons[0].group_b.count, 910u);
  EXPECT_EQ(comparisons.comparisons[0].group_b.words, 5000u);
}

// Comparing a group with itself is refused, whichever group: the window
// once showed such a table (every figure equal, nothing significant).
TEST(ComparisonTable, AGroupAgainstItselfIsRefused) {
  for (const char* group : {"learners", "natives", kAllOtherFiles}) {
    const Result<ComparedGroups> groups = compared_groups(fixture_grouping(), group, group);
    ASSERT_FALSE(groups) << group;
    EXPECT_EQ(groups.failure(), std::string("group A and group B are both ") + group + ": choose two different groups");
  }
}

TEST(ComparisonTable, AnUnknownGroupIsEmptyAndItsFiguresUndefined) {
  const ComparedGroups groups = compared_groups(fixture_grouping(), "learners", "nobody").value();
  EXPECT_TRUE(groups.files_b.empty());
  const ReportTable table = comparison_table(comparisons_of(comparison_state(), groups), groups);
  const Texts texts = texts_of(table);
  // B's count is 0 of 0 words; every figure that needs B's words is empty.
  EXPECT_EQ(texts[0], (std::vector<std::string>{"X", "30", "15.0", "15.0", "7.071", "0", "", "", "", "", "", "", "",
                                                "", "", "", "", ""}));
}

// Five files a group. X: one file of A holds 100 matches, the rest none,
// against 1 in each file of B. Y: 2 in every file of A against 1 in every
// file of B. By hand (Python's math):
//   X: G² = 105.358, p = 1.02e-24; U = 5, p = 0.1060 (ties 0×4, 1×5);
//      Welch t = 20 / (44.72/√5) = 1.0: no mark.
//   Y: G² = 1.699, p = 0.1924; U = 25, p = 0.003977; no Welch (no variance).
// Bonferroni doubles each p (two labels have each test), which changes no
// mark: the pooled test marks X alone, Mann-Whitney Y alone.
Searched disagreeing_state() {
  std::vector<FileFixture> files;
  for (int i = 1; i <= 5; ++i) {
    files.push_back({"a" + std::to_string(i) + ".txt", 1000, {{"X", i == 1 ? 100 : 0}, {"Y", 2}}});
  }
  for (int i = 1; i <= 5; ++i) files.push_back({"b" + std::to_string(i) + ".txt", 1000, {{"X", 1}, {"Y", 1}}});
  return state_of({"X", "Y"}, files);
}

ComparedGroups five_against_five() {
  return {"A", "B", {"a1.txt", "a2.txt", "a3.txt", "a4.txt", "a5.txt"},
          {"b1.txt", "b2.txt", "b3.txt", "b4.txt", "b5.txt"}};
}

TEST(ComparisonTable, MarksEachTestOnItsOwnWhereThePooledTestAndTheFilesDisagree) {
  const ComparedGroups groups = five_against_five();
  const LabelComparisons comparisons = comparisons_of(disagreeing_state(), groups);
  const std::vector<TestMarks> marks = test_marks(comparisons);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_TRUE(marks[0].pooled);
  EXPECT_FALSE(marks[0].welch);
  EXPECT_FALSE(marks[0].mann_whitney);
  EXPECT_FALSE(marks[1].pooled);
  EXPECT_FALSE(marks[1].welch);
  EXPECT_TRUE(marks[1].mann_whitney);

  const ReportTable table = comparison_table(comparisons, groups, {RateScale::per_thousand_words, true});
  const std::vector<std::string> last_three(table.headings.end() - 3, table.headings.end());
  EXPECT_EQ(last_three, (std::vector<std::string>{"SIGNIFICANT (LOG-LIKELIHOOD)", "SIGNIFICANT (WELCH)",
                                                  "SIGNIFICANT (MANN-WHITNEY)"}));
  const Texts texts = texts_of(table);
  EXPECT_EQ(std::vector<std::string>(texts[0].end() - 3, texts[0].end()), (std::vector<std::string>{"*", "", ""}));
  EXPECT_EQ(std::vector<std::string>(texts[1].end() - 3, texts[1].end()), (std::vector<std::string>{"", "", "*"}));
  // Without the option: the one pooled mark, as the table has always been.
  const ReportTable plain = comparison_table(comparisons, groups);
  EXPECT_EQ(plain.headings.back(), "SIGNIFICANT");
  EXPECT_EQ(texts_of(plain)[0].back(), "*");
  EXPECT_EQ(texts_of(plain)[1].back(), "");
}

TEST(ComparisonTable, PerMillionScalesTheRatesMeansAndDeviationsAndNothingElse) {
  const ComparedGroups groups = compared_groups(fixture_grouping(), "learners", "natives").value();
  const ReportTable table =
      comparison_table(comparisons_of(comparison_state(), groups), groups, {RateScale::per_million_words, false});
  EXPECT_EQ(table.headings[2], "PER MILLION WORDS (A: learners)");
  EXPECT_EQ(table.headings[6], "PER MILLION WORDS (B: natives)");
  // The figures of FiguresAreRounded... times 1,000 where they are rates;
  // the tests are the same whatever the scale.
  EXPECT_EQ(texts_of(table)[0],
            (std::vector<std::string>{"X", "30", "15000.0", "15000.0", "7071.068", "10", "2500.0", "2500.0", "0.0",
                                      "29.039", "7.093e-08", "7.093e-08", "2.585", "2.5", "0.2422", "4.0", "0.2207",
                                      "*"}));
}

}  // namespace
}  // namespace quorvel
