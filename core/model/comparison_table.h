// The comparison table: for each label, group A of files against group B by
// pooled counts (log-likelihood, log ratio) and by per-file rates (Welch's
// t, Mann-Whitney U), as the window's Compare tab shows it and batch writes
// it. Plain functions of plain data; safe on any thread.
#pragma once

#include <string>
#include <vector>

#include "core/base/failure.h"
#include "core/model/file_metadata.h"
#include "core/model/group_comparison.h"
#include "core/model/rate_scale.h"
#include "core/model/report_table.h"
#include "core/search/search_snapshot.h"

namespace quorvel {

// Two sets of file names and what to call them in headings.
struct ComparedGroups {
  std::string name_a;
  std::string name_b;
  std::vector<std::string> files_a;
  std::vector<std::string> files_b;
};

// The name group B takes when it is every other file.
inline constexpr const char* kAllOtherFiles = "all other files";

// Group A against group B of grouping, or against every file of the other
// groups when group_b is kAllOtherFiles. Files that belong to no group
// (no metadata row, no value) stay out of both. An unknown name gives an
// empty group. A group against itself is refused: its figures would pass
// for a comparison. The window and batch both choose their groups here.
Result<ComparedGroups> compared_groups(const FileGrouping& grouping, const std::string& group_a,
                                       const std::string& group_b);

// Each of labels (the pattern set loaded now), in order, with its comparison
// over the files of snapshot; a file of either group that the search did not
// cover is left out.
struct LabelComparisons {
  std::vector<std::string> labels;
  std::vector<GroupComparison> comparisons;
};
LabelComparisons compare_groups_of(const SearchSnapshot& snapshot, const std::vector<std::string>& labels,
                                   const ComparedGroups& groups);

// The Bonferroni-adjusted log-likelihood p is below 0.05.
bool significant(const GroupComparison& comparison);

// Which of the three tests find a difference for one label at p < 0.05,
// each p adjusted by Bonferroni over the labels that test has a p for (the
// pooled test as significant() has it). The pooled test weighs every match
// alike, so one file full of matches can carry a group; Welch's t and
// Mann-Whitney U weigh every file alike, so they ask whether the group's
// files differ, and often say no where the pooled test says yes.
struct TestMarks {
  bool pooled = false;
  bool welch = false;
  bool mann_whitney = false;
};
std::vector<TestMarks> test_marks(const LabelComparisons& comparisons);

// What the comparison table shows beyond its fixed columns. The defaults
// give the table batch has always written.
struct ComparisonColumns {
  RateScale scale = RateScale::per_thousand_words;  // the rates, means and deviations
  bool marks_per_test = false;  // SIGNIFICANT (LOG-LIKELIHOOD), (WELCH), (MANN-WHITNEY) for SIGNIFICANT
};

// Columns: PATTERN; for A then B its count, per 1,000 words, mean rate and
// its standard deviation (headings name the groups: "PER 1,000 WORDS (A:
// learners)"); LOG-LIKELIHOOD, P, P (BONFERRONI), LOG RATIO, WELCH T,
// WELCH P, MANN-WHITNEY U, MANN-WHITNEY P; SIGNIFICANT ("*" where
// significant() holds). Rates, means, deviations, G², log ratio and t are
// rounded to 3 decimals; p-values to 4 significant digits, so that a tiny p
// still reads as one ("1.234e-12") rather than as 0; U is whole or a half.
// Undefined figures are empty cells. Per million words: PER MILLION WORDS,
// and the means and deviations on that scale too.
ReportTable comparison_table(const LabelComparisons& comparisons, const ComparedGroups& groups,
                             const ComparisonColumns& columns = {});

}  // namespace quorvel
