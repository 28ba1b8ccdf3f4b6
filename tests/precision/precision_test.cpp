// Precision estimates: Wilson intervals against literals computed outside
// the code, and the precision table as a reader sees it.
//
// The literals are the closed formula, in Python (statsmodels'
// proportion_confint(c, n, method="wilson") gives the same):
//   z = statistics.NormalDist().inv_cdf(0.975)
//   p = c/n; d = 1 + z*z/n; centre = (p + z*z/(2*n))/d
//   half = z/d*math.sqrt(p*(1-p)/n + z*z/(4*n*n)); centre - half, centre + half
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/precision.h"

namespace quorvel {
namespace {

// Checks the precision estimate from the bottom up: the interval for one pair of numbers, then the
// tally of verdicts, then the rows and the table made from them. For the table, counted supplies
// how many matches the search had and judged_lines the verdicts; precision_rows joins the two by
// label, and by file or group if asked, and precision_table lays the rows out in cells. The
// expected cells are compared as text through texts_of, so their rounding is under test as well.
// Unsure lines count as judged throughout but take no part in the precision.
TEST(WilsonInterval, MatchesTheClosedFormula) {
  struct Case {
    std::uint64_t correct;
    std::uint64_t judged;
    double lower;
    double upper;
  };
  const std::vector<Case> cases{
      {8, 10, 0.49016247153664183, 0.9433178485456247},
      {0, 10, 0.0, 0.27753279986288915},
      {10, 10, 0.7224672001371109, 1.0},
      {1, 1, 0.20654931437723745, 1.0},
      {45, 50, 0.7863976856252035, 0.9565242350681096},
      {1, 3, 0.06149194472039632, 0.7923403991979523},
      {37, 40, 0.8013576647568947, 0.9741639742254118},
  };
  for (const Case& c : cases) {
    const auto interval = wilson_interval(c.correct, c.judged);
    ASSERT_TRUE(interval);
    EXPECT_NEAR(interval->lower, c.lower, 1e-12) << c.correct << " of " << c.judged;
    EXPECT_NEAR(interval->upper, c.upper, 1e-12) << c.correct << " of " << c.judged;
    // The closed formula reaches 0 at 0 of 10 and 1 at 10 of 10. Rounding could carry a bound
    // slightly past those, which the tolerance above would let through, so the range is checked
    // without one.
    EXPECT_GE(interval->lower, 0.0);
    EXPECT_LE(interval->upper, 1.0);
  }
  // With nothing judged, c/n has no value, so there is no interval.
  EXPECT_EQ(wilson_interval(0, 0), std::nullopt);
}

TEST(PrecisionTally, LeavesUnsureLinesOutOfThePrecision) {
  PrecisionTally tally;
  for (Judgement judgement : {Judgement::correct, Judgement::correct, Judgement::correct, Judgement::wrong,
                              Judgement::unsure, Judgement::unsure}) {
    tally.add(judgement);
  }
  EXPECT_EQ(tally.judged(), 6u);
  // 3 correct of the 4 decided lines; counting the two unsure ones would give 3 of 6, or 0.5. The
  // exact comparison works because 0.75 has an exact binary form.
  EXPECT_EQ(tally.precision(), 0.75);
  // Four lines are judged but none is decided, so precision and interval are absent rather than 0.
  const PrecisionTally unsure_only{0, 0, 4};
  EXPECT_EQ(unsure_only.precision(), std::nullopt);
  EXPECT_FALSE(unsure_only.interval());
}

// ---- The table --------------------------------------------------------

using Texts = std::vector<std::vector<std::string>>;

// Keeps rows and columns in place, turning each cell into the text cell_text gives for it.
Texts texts_of(const ReportTable& table) {
  Texts texts;
  for (const auto& row : table.rows) {
    std::vector<std::string> cells;
    for (const ReportCell& cell : row) cells.push_back(cell_text(cell));
    texts.push_back(cells);
  }
  return texts;
}

// NOUN: 120 matches in a.txt, 80 in b.txt, 0 in c.txt; VERB: 5 in a.txt.
// ADJ was judged under an earlier pattern set only.
SearchSnapshot counted() {
  SearchSnapshot snapshot(SearchInputs{{{"NOUN", {"NOUN"}}, {"VERB", {"VERB"}}}});
  // Sets counts and no spans: the rows need the number of matches, not where they are.
  const auto add = [&](const char* name, std::vector<std::pair<std::string, std::uint64_t>> counts) {
    auto file = std::make_shared<FileSearchResult>();
    file->file_name = name;
    for (const auto& [label, count] : counts) file->counts.assign(label, count);
    snapshot.add_file(std::move(file));
  };
  add("a.txt", {{"NOUN", 120}, {"VERB", 5}});
  add("b.txt", {{"NOUN", 80}});
  add("c.txt", {{"NOUN", 0}});
  return snapshot;
}

// NOUN: 8 correct (5 in a.txt, 3 in b.txt), 2 wrong (b.txt), 1 unsure
// (a.txt); VERB: one unsure line.
std::vector<JudgedMatch> judged_lines() {
  std::vector<JudgedMatch> lines;
  const auto add = [&](const char* file, const char* label, std::uint64_t start, Judgement judgement) {
    // Each match is three long. Starts repeat between files and labels, but no two keys are the
    // same.
    lines.push_back({{file, label, start, start + 3}, {judgement, ""}});
  };
  for (std::uint64_t i = 0; i < 5; ++i) add("a.txt", "NOUN", 10 * i, Judgement::correct);
  for (std::uint64_t i = 0; i < 3; ++i) add("b.txt", "NOUN", 10 * i, Judgement::correct);
  add("b.txt", "NOUN", 100, Judgement::wrong);
  add("b.txt", "NOUN", 110, Judgement::wrong);
  add("a.txt", "NOUN", 100, Judgement::unsure);
  add("a.txt", "VERB", 0, Judgement::unsure);
  add("a.txt", "ADJ", 0, Judgement::correct);
  return lines;
}

TEST(PrecisionTable, CarriesThePrecisionAndItsIntervalIntoTheCount) {
  // NOUN: 8 of 10, [0.49016247153664183, 0.9433178485456247]; of 200
  // matches 160, [98.03249430732836, 188.66356970912494].
  const auto rows = precision_rows(counted(), judged_lines(), PrecisionBreakdown::label);
  const ReportTable table = precision_table(rows, PrecisionBreakdown::label);
  EXPECT_EQ(table.headings,
            (std::vector<std::string>{"PATTERN", "COUNT", "JUDGED", "CORRECT", "WRONG", "UNSURE", "PRECISION",
                                      "PRECISION LOW (95%)", "PRECISION HIGH (95%)", "CORRECTED COUNT (ESTIMATE)",
                                      "CORRECTED LOW (95%)", "CORRECTED HIGH (95%)"}));
  // The precision and its bounds are rounded to four decimals and the corrected bounds to three,
  // so 188.66356... reads 188.664. The corrected count is 0.8 · 200 = 160. VERB has no decided
  // line, so its estimates stay empty, where a 0 would claim that all its matches were wrong. ADJ
  // gets no row, as the pattern set lacks it.
  EXPECT_EQ(texts_of(table),
            (Texts{
                {"NOUN", "200", "11", "8", "2", "1", "0.8", "0.4902", "0.9433", "160.0", "98.032", "188.664"},
                {"VERB", "5", "1", "0", "0", "1", "", "", "", "", "", ""},
            }));
}

TEST(PrecisionTable, SplitsByFileOrGroupWhereLinesWereJudged) {
  // a.txt: 5 of 5, [0.5655175352168254, 1.0] · 120 = [67.86210422601904, 120].
  // b.txt: 3 of 5, [0.23072428127601297, 0.8823792257673521] · 80 =
  // [18.45794250208104, 70.59033806138817].
  const SearchSnapshot state = counted();
  const auto by_file = precision_rows(state, judged_lines(), PrecisionBreakdown::label_by_file);
  const Texts file_texts = texts_of(precision_table(by_file, PrecisionBreakdown::label_by_file));
  // Each file's precision scales that file's own count: 3 of 5 in b.txt gives 0.6 · 80 = 48. No
  // line of c.txt was judged, so it has no row.
  EXPECT_EQ(file_texts,
            (Texts{
                {"NOUN", "a.txt", "120", "6", "5", "0", "1", "1.0", "0.5655", "1.0", "120.0", "67.862", "120.0"},
                {"NOUN", "b.txt", "80", "5", "3", "2", "0", "0.6", "0.2307", "0.8824", "48.0", "18.458", "70.59"},
                {"VERB", "a.txt", "5", "1", "0", "0", "1", "", "", "", "", "", ""},
            }));

  FileGrouping grouping;
  grouping.groups = {{"learners", {"a.txt", "c.txt"}}, {"natives", {"b.txt"}}};
  const auto by_group = precision_rows(state, judged_lines(), PrecisionBreakdown::label_by_group, &grouping);
  const ReportTable group_table = precision_table(by_group, PrecisionBreakdown::label_by_group);
  EXPECT_EQ(group_table.headings[1], "GROUP");
  // NOUN in learners, NOUN in natives and VERB in learners; no VERB line was judged in natives.
  ASSERT_EQ(group_table.rows.size(), 3u);
  EXPECT_EQ(cell_text(group_table.rows[0][1]), "learners");
  // The group's count adds up its files, 120 + 0, including c.txt, where nothing was judged.
  EXPECT_EQ(cell_text(group_table.rows[0][2]), "120");  // a.txt and c.txt
  EXPECT_EQ(cell_text(group_table.rows[1][1]), "natives");
  // Asking for groups without passing a grouping gives no rows.
  EXPECT_TRUE(precision_rows(state, judged_lines(), PrecisionBreakdown::label_by_group).empty());
}

}  // namespace
}  // namespace quorvel
