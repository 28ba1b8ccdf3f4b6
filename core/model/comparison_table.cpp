/*
 * Builds the comparison of two groups of files, label by label, and lays it out as a table.
 * compared_groups settles which files stand on each side, compare_groups_of gathers each label's
 * per-file counts and has them compared, and comparison_table turns the figures into cells with
 * marks from test_marks. Labels, comparisons and marks are parallel vectors joined only by index,
 * so their order must not change between these steps.
 */
#include "core/model/comparison_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/model/dispersion_table.h"

namespace quorvel {

namespace {

// Every check against this level is a strict less-than, so an adjusted p of exactly 0.05 is not
// marked.
constexpr double kSignificanceLevel = 0.05;

// The pointer leads into grouping and lasts only as long as it does. The first group of that name
// wins, and nullptr stands for an unknown name.
const FileGroup* find_group(const FileGrouping& grouping, const std::string& name) {
  for (const FileGroup& group : grouping.groups) {
    if (group.name == name) return &group;
  }
  return nullptr;
}

// The counts of files in the order the search listed them.
std::vector<FileCount> counts_of(const SearchSnapshot& snapshot, const std::string& label,
                                 const std::vector<std::string>& files) {
  std::vector<FileCount> counts;
  counts.reserve(files.size());
  for (const std::string& file : files) {
    // A file without a count for the label is skipped, not entered as zero, since a zero would
    // pull down the group's mean rate.
    if (auto count = file_count_of(snapshot, file, label)) counts.push_back(*count);
  }
  return counts;
}

ReportCell count_cell(std::uint64_t count) { return DisplayValue::whole(count); }

}  // namespace

Result<ComparedGroups> compared_groups(const FileGrouping& grouping, const std::string& group_a,
                                       const std::string& group_b) {
  // Names are compared here, not file lists, and this is the one case that fails.
  if (group_a == group_b) return Failure{"group A and group B are both " + group_a + ": choose two different groups"};
  ComparedGroups groups{group_a, group_b, {}, {}};
  if (const FileGroup* a = find_group(grouping, group_a)) groups.files_a = a->file_names;
  // This name is tested before any lookup, so as group B it means the rest of the grouping even if
  // a group bears the same name. With groups x, y and z and x as A, B gets the files of y and then
  // z.
  if (group_b == kAllOtherFiles) {
    for (const FileGroup& group : grouping.groups) {
      if (group.name == group_a) continue;
      groups.files_b.insert(groups.files_b.end(), group.file_names.begin(), group.file_names.end());
    }
  } else if (const FileGroup* b = find_group(grouping, group_b)) {
    groups.files_b = b->file_names;
  }
  return groups;
}

LabelComparisons compare_groups_of(const SearchSnapshot& snapshot, const std::vector<std::string>& labels,
                                   const ComparedGroups& groups) {
  LabelComparisons result;
  std::vector<LabelGroups> groups_of_labels;
  for (const std::string& label : labels) {
    result.labels.push_back(label);
    // One entry is added per label in step with result.labels, and all labels go to compare_labels
    // in one call because the Bonferroni adjustment depends on how many there are.
    groups_of_labels.push_back(
        {counts_of(snapshot, label, groups.files_a), counts_of(snapshot, label, groups.files_b)});
  }
  result.comparisons = compare_labels(groups_of_labels);
  return result;
}

bool significant(const GroupComparison& comparison) {
  // A label with no adjusted p, where the test is undefined, is not significant.
  return comparison.log_likelihood_p_bonferroni && *comparison.log_likelihood_p_bonferroni < kSignificanceLevel;
}

std::vector<TestMarks> test_marks(const LabelComparisons& comparisons) {
  // Takes a pointer to the p field, so one counter serves both per-file tests. Labels whose p is
  // empty are not counted and do not make the adjustment stricter for the others.
  const auto tests_with_p = [&](std::optional<double> GroupComparison::*p) {
    return static_cast<std::size_t>(std::count_if(comparisons.comparisons.begin(), comparisons.comparisons.end(),
                                                  [&](const GroupComparison& c) { return (c.*p).has_value(); }));
  };
  const std::size_t welch_tests = tests_with_p(&GroupComparison::welch_p);
  const std::size_t mann_whitney_tests = tests_with_p(&GroupComparison::mann_whitney_p);
  const auto below = [](std::optional<double> p, std::size_t tests) {
    // With p = 0.02 and 2 tests the adjusted value is 0.04 and the label is marked; with 3 tests
    // it is 0.06 and it is not.
    return p && bonferroni_adjusted(*p, tests) < kSignificanceLevel;
  };
  std::vector<TestMarks> marks;
  for (const GroupComparison& comparison : comparisons.comparisons) {
    marks.push_back({significant(comparison), below(comparison.welch_p, welch_tests),
                     below(comparison.mann_whitney_p, mann_whitney_tests)});
  }
  return marks;
}

ReportTable comparison_table(const LabelComparisons& comparisons, const ComparedGroups& groups,
                             const ComparisonColumns& columns) {
  ReportTable table;
  table.headings.push_back("PATTERN");
  const bool per_million = columns.scale == RateScale::per_million_words;
  // The headings are laid down in the same order as the cells pushed below. A column added, moved
  // or dropped here needs the same change in the row loop, or the figures land under the wrong
  // heading.
  for (const auto& [letter, name] : {std::pair{"A", &groups.name_a}, std::pair{"B", &groups.name_b}}) {
    const std::string group = std::string(" (") + letter + ": " + *name + ")";
    for (const char* heading : {"COUNT", per_million ? "PER MILLION WORDS" : "PER 1,000 WORDS", "MEAN RATE", "SD"}) {
      table.headings.push_back(heading + group);
    }
  }
  for (const char* heading : {"LOG-LIKELIHOOD", "P", "P (BONFERRONI)", "LOG RATIO", "WELCH T", "WELCH P",
                              "MANN-WHITNEY U", "MANN-WHITNEY P"}) {
    table.headings.push_back(heading);
  }
  if (columns.marks_per_test) {
    for (const char* heading : {"SIGNIFICANT (LOG-LIKELIHOOD)", "SIGNIFICANT (WELCH)", "SIGNIFICANT (MANN-WHITNEY)"}) {
      table.headings.push_back(heading);
    }
  } else {
    table.headings.push_back("SIGNIFICANT");
  }
  const std::vector<TestMarks> marks = test_marks(comparisons);
  const auto mark = [](bool marked) { return marked ? ReportCell(std::string("*")) : ReportCell(std::monostate{}); };
  const double factor = rate_factor(columns.scale);
  // An undefined rate stays empty rather than becoming 0, which would read as a measured rate of
  // nothing.
  const auto scaled = [factor](std::optional<double> rate) -> std::optional<double> {
    if (!rate) return std::nullopt;
    return *rate * factor;
  };

  for (std::size_t i = 0; i < comparisons.labels.size(); ++i) {
    const GroupComparison& comparison = comparisons.comparisons[i];
    std::vector<ReportCell> row{comparisons.labels[i]};
    for (const GroupFigures* group : {&comparison.group_a, &comparison.group_b}) {
      row.push_back(count_cell(group->count));
      // The two scales take different routes: per million multiplies the stored per-thousand rate
      // and rounds it, while per thousand hands the count and words to rate_cell.
      row.push_back(per_million ? rounded_cell(scaled(group->per_thousand_words), 3)
                                : rate_cell(group->count, group->words));
      row.push_back(rounded_cell(scaled(group->mean_rate), 3));
      row.push_back(rounded_cell(scaled(group->rate_sd), 3));
    }
    row.push_back(rounded_cell(comparison.log_likelihood, 3));
    row.push_back(significant_cell(comparison.log_likelihood_p, 4));
    row.push_back(significant_cell(comparison.log_likelihood_p_bonferroni, 4));
    row.push_back(rounded_cell(comparison.log_ratio, 3));
    row.push_back(rounded_cell(comparison.welch_t, 3));
    row.push_back(significant_cell(comparison.welch_p, 4));
    // One decimal shows U exactly, since ties can only add halves, as in 12.5.
    row.push_back(rounded_cell(comparison.mann_whitney_u, 1));
    row.push_back(significant_cell(comparison.mann_whitney_p, 4));
    if (columns.marks_per_test) {
      row.push_back(mark(marks[i].pooled));
      row.push_back(mark(marks[i].welch));
      row.push_back(mark(marks[i].mann_whitney));
    } else {
      // The single column carries the pooled test alone; the Welch and Mann-Whitney marks show
      // only in the layout with one mark per test.
      row.push_back(mark(marks[i].pooled));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace quorvel
