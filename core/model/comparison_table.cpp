#include "core/model/comparison_table.h"

#include <charconv>
#include <cmath>

#include "core/model/dispersion_table.h"

namespace quorvel {

namespace {

constexpr double kSignificanceLevel = 0.05;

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
    if (auto count = file_count_of(snapshot, file, label)) counts.push_back(*count);
  }
  return counts;
}

ReportCell count_cell(std::uint64_t count) { return DisplayValue::whole(count); }

}  // namespace

Result<ComparedGroups> compared_groups(const FileGrouping& grouping, const std::string& group_a,
                                       const std::string& group_b) {
  if (group_a == group_b) return Failure{"group A and group B are both " + group_a + ": choose two different groups"};
  ComparedGroups groups{group_a, group_b, {}, {}};
  if (const FileGroup* a = find_group(grouping, group_a)) groups.files_a = a->file_names;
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
    groups_of_labels.push_back(
        {counts_of(snapshot, label, groups.files_a), counts_of(snapshot, label, groups.files_b)});
  }
  result.comparisons = compare_labels(groups_of_labels);
  return result;
}

bool significant(const GroupComparison& comparison) {
  return comparison.log_likelihood_p_bonferroni && *comparison.log_likelihood_p_bonferroni < kSignificanceLevel;
}

ReportTable comparison_table(const LabelComparisons& comparisons, const ComparedGroups& groups) {
  ReportTable table;
  table.headings.push_back("PATTERN");
  for (const auto& [letter, name] : {std::pair{"A", &groups.name_a}, std::pair{"B", &groups.name_b}}) {
    const std::string group = std::string(" (") + letter + ": " + *name + ")";
    for (const char* heading : {"COUNT", "PER 1,000 WORDS", "MEAN RATE", "SD"}) {
      table.headings.push_back(heading + group);
    }
  }
  for (const char* heading : {"LOG-LIKELIHOOD", "P", "P (BONFERRONI)", "LOG RATIO", "WELCH T", "WELCH P",
                              "MANN-WHITNEY U", "MANN-WHITNEY P", "SIGNIFICANT"}) {
    table.headings.push_back(heading);
  }

  for (std::size_t i = 0; i < comparisons.labels.size(); ++i) {
    const GroupComparison& comparison = comparisons.comparisons[i];
    std::vector<ReportCell> row{comparisons.labels[i]};
    for (const GroupFigures* group : {&comparison.group_a, &comparison.group_b}) {
      row.push_back(count_cell(group->count));
      row.push_back(rate_cell(group->count, group->words));
      row.push_back(rounded_cell(group->mean_rate, 3));
      row.push_back(rounded_cell(group->rate_sd, 3));
    }
    row.push_back(rounded_cell(comparison.log_likelihood, 3));
    row.push_back(significant_cell(comparison.log_likelihood_p, 4));
    row.push_back(significant_cell(comparison.log_likelihood_p_bonferroni, 4));
    row.push_back(rounded_cell(comparison.log_ratio, 3));
    row.push_back(rounded_cell(comparison.welch_t, 3));
    row.push_back(significant_cell(comparison.welch_p, 4));
    row.push_back(rounded_cell(comparison.mann_whitney_u, 1));
    row.push_back(significant_cell(comparison.mann_whitney_p, 4));
    row.push_back(significant(comparison) ? ReportCell(std::string("*")) : ReportCell(std::monostate{}));
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace quorvel
