/*
 * Turns two named values of a metadata column into two sets of corpus files, then writes the
 * follow-up tables from a finished search. prepare runs first and keeps the options, groups and
 * notices in the object; save later reads them without changing them. Errors travel back as
 * Failure values, so the caller must test each Result before using it.
 */
#include "tools/quorvel-batch/follow_up_tables.h"

#include <algorithm>

#include "core/model/dispersion_table.h"
#include "core/model/file_metadata.h"
#include "export/report_export.h"
#include "frontend/group_texts.h"

namespace quorvel::batch {

namespace {

std::string group_names(const FileGrouping& grouping) {
  std::string names;
  // The separator is added only once names has text, so groups news and blog give "news, blog".
  for (const FileGroup& group : grouping.groups) names += (names.empty() ? "" : ", ") + group.name;
  return names.empty() ? "none" : names;
}

bool has_group(const FileGrouping& grouping, const std::string& name) {
  return std::any_of(grouping.groups.begin(), grouping.groups.end(),
                     [&name](const FileGroup& group) { return group.name == name; });
}

}  // namespace

// Paths are listed whenever they are set, even if no comparison was asked for.
void add_follow_up_paths(const FollowUpOptions& options, std::vector<RolePath>& outputs,
                         std::vector<RolePath>& inputs) {
  if (options.dispersion_out) outputs.push_back({"--dispersion-out", *options.dispersion_out});
  if (options.compare_out) outputs.push_back({"--compare-out", *options.compare_out});
  if (options.metadata) inputs.push_back({"metadata file", *options.metadata});
}

Result<FoundGroups> find_compared_groups(const std::string& path, const std::string& column,
                                         const ComparedGroupNames& names,
                                         const OrderedMap<std::string, std::string>& files) {
  Result<FileMetadata> metadata = read_file_metadata(path);
  if (!metadata) return Failure{metadata_failed(metadata.failure()).text};
  Result<FileGrouping> grouping = group_files_by_attribute(metadata.value(), files, column);
  if (!grouping) return Failure{grouping.failure()};

  // Lists the groups that do exist, so a mistyped name can be corrected: "no file has genre poem
  // among the corpus files (genre has: news, blog)".
  const auto missing = [&](const std::string& what) {
    return Failure{what + " among the corpus files (" + column + " has: " + group_names(grouping.value()) + ")"};
  };
  if (!has_group(grouping.value(), names.group_a)) return missing("no file has " + column + " " + names.group_a);
  // Without a second name there is nothing to look up here; group B then becomes the files outside
  // group A.
  if (names.group_b && !has_group(grouping.value(), *names.group_b)) {
    return missing("no file has " + column + " " + *names.group_b);
  }
  Result<ComparedGroups> groups =
      compared_groups(grouping.value(), names.group_a, names.group_b.value_or(kAllOtherFiles));
  if (!groups) return Failure{groups.failure()};
  // Catches the case the name checks cannot: if every grouped file is news and only news was
  // named, nothing is left to compare it with.
  if (groups.value().files_b.empty()) return missing("no file has another " + column + " than " + names.group_a);
  return FoundGroups{std::move(groups.value()), grouping_notices(grouping.value(), column)};
}

Result<FollowUpTables> FollowUpTables::prepare(const FollowUpOptions& options,
                                               const OrderedMap<std::string, std::string>& files) {
  FollowUpTables tables;
  tables.options_ = options;
  // Leaves groups_ empty, which is how save knows to skip the comparison; the metadata is not
  // read.
  if (!options.compare) return tables;

  // Requires metadata and group_by to be set whenever compare is, since both are dereferenced
  // unchecked.
  Result<FoundGroups> found = find_compared_groups(*options.metadata, *options.group_by, *options.compare, files);
  if (!found) return Failure{found.failure()};
  tables.groups_ = std::move(found.value().groups);
  tables.notices_ = std::move(found.value().notices);
  return tables;
}

Result<std::vector<std::string>> FollowUpTables::save(const SearchSnapshot& snapshot, FormulaGuard guard) const {
  std::vector<std::string> saved;
  if (options_.dispersion_out) {
    if (auto failure = save_report_table(dispersion_table(snapshot, snapshot.labels()), *options_.dispersion_out, guard)) {
      return Failure{"Failed to save the dispersion table: " + failure->description};
    }
    saved.push_back("dispersion saved to " + *options_.dispersion_out);
  }
  // Relies on compare_out being set whenever groups_ is.
  if (groups_) {
    const ReportTable table = comparison_table(compare_groups_of(snapshot, snapshot.labels(), *groups_), *groups_,
                                                 options_.compare_columns);
    if (auto failure = save_report_table(table, *options_.compare_out, guard)) {
      // A dispersion table written above stays on disk, but the failure replaces the list that
      // would have mentioned it.
      return Failure{"Failed to save the comparison: " + failure->description};
    }
    saved.push_back("comparison of " + groups_->name_a + " with " + groups_->name_b + " saved to " +
                    *options_.compare_out);
  }
  return saved;
}

}  // namespace quorvel::batch
