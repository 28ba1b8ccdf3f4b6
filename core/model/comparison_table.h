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

// Columns: PATTERN; for A then B its count, per 1,000 words, mean rate and
// its standard deviation (headings name the groups: "PER 1,000 WORDS (A:
// learners)"); LOG-LIKELIHOOD, P, P (BONFERRONI), LOG RATIO, WELCH T,
// WELCH P, MANN-WHITNEY U, MANN-WHITNEY P; SIGNIFICANT ("*" where
// significant() holds). Rates, means, deviations, G², log ratio and t are
// rounded to 3 decimals; p-values to 4 significant digits, so that a tiny p
// still reads as one ("1.234e-12") rather than as 0; U is whole or a half.
// Undefined figures are empty cells.
ReportTable comparison_table(const LabelComparisons& comparisons, const ComparedGroups& groups);

}  // namespace quorvel
