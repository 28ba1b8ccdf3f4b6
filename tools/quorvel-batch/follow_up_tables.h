// The tables batch writes beside the statistics table, from the counts of a
// whole run or of merged parts: the dispersion table and the comparison of
// two groups of files. The window builds the same tables with the same
// builders, so both give the same bytes for the same search.
//
// The metadata and the groups are settled before the search, so that a
// mistake in them costs no search time. Each object belongs to one run;
// runs on different threads do not meet.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/failure.h"
#include "core/base/ordered_map.h"
#include "core/model/comparison_table.h"
#include "core/search/search_snapshot.h"
#include "tools/quorvel-batch/batch_options.h"
#include "tools/quorvel-batch/output_clash.h"

namespace quorvel::batch {

// Adds the follow-up tables' files to a run's outputs and inputs, for the
// check that no output replaces an input or another output.
void add_follow_up_paths(const FollowUpOptions& options, std::vector<RolePath>& outputs,
                         std::vector<RolePath>& inputs);

// Two groups of a metadata column among files (file name -> path, in corpus
// order), with what the grouping left out (rows for other files, files
// without a group), one line each. Fails when the metadata cannot be read or
// parsed (the message names the line), has no such column, or a group has
// no file. The comparison and the keywords of two groups both choose theirs
// here.
struct FoundGroups {
  ComparedGroups groups;
  std::vector<std::string> notices;
};
Result<FoundGroups> find_compared_groups(const std::string& metadata_path, const std::string& column,
                                         const ComparedGroupNames& names,
                                         const OrderedMap<std::string, std::string>& files);

class FollowUpTables {
 public:
  // Reads the metadata and finds both groups among files (file name -> path,
  // in corpus order). Fails when the metadata cannot be read or parsed (the
  // message names the line), has no such column, or a group has no file.
  static Result<FollowUpTables> prepare(const FollowUpOptions& options,
                                        const OrderedMap<std::string, std::string>& files);

  // What the grouping left out (rows for other files, files without a group),
  // one line each.
  const std::vector<std::string>& notices() const { return notices_; }

  // Saves the tables that were asked for from snapshot (its labels the rows), and
  // says what it saved ("dispersion saved to ..."), for the run's summary.
  // Text files write their text cells under guard.
  Result<std::vector<std::string>> save(const SearchSnapshot& snapshot, FormulaGuard guard) const;

 private:
  FollowUpOptions options_;
  std::optional<ComparedGroups> groups_;
  std::vector<std::string> notices_;
};

}  // namespace quorvel::batch
