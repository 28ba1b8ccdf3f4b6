// Batch's precision table: the judgements file and, by group, the grouping
// are read before the search, so that a mistake in them costs no search
// time; the judgements are then held against the run's matches (found
// again where the run kept counts only, so that they match exactly as in
// the window) and the table built with the window's own precision_rows and
// precision_table. Each object belongs to one run; runs on different threads
// do not meet.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/failure.h"
#include "core/base/ordered_map.h"
#include "core/model/file_metadata.h"
#include "core/model/judgements.h"
#include "core/search/search_snapshot.h"
#include "export/delimited_text.h"
#include "tools/quorvel-batch/batch_options.h"
#include "tools/quorvel-batch/output_clash.h"
#include "tools/quorvel-batch/partial_result.h"

namespace quorvel::batch {

// Adds the judgements file and the precision table to a run's inputs and
// outputs, for the check that no output replaces an input or another.
void add_precision_paths(const PrecisionOptions& options, std::vector<RolePath>& outputs,
                         std::vector<RolePath>& inputs);

// "judged match no longer found, not counted: a.txt NEG 10-14": a gone
// judgement, for standard error.
std::string gone_judgement_notice(const MatchKey& key);

class PrecisionOutput {
 public:
  // Reads the judgements file (a run or a shard) and, for --precision-by
  // group, groups files (name -> path, in corpus order) by the metadata's
  // column. Fails with the judgements file's or the metadata's fault.
  static Result<PrecisionOutput> prepare(const PrecisionOptions& options, const FollowUpOptions& follow_up,
                                         const OrderedMap<std::string, std::string>& files);

  bool has_judgements() const { return judgements_.has_value(); }
  // What the grouping left out, one line each.
  const std::vector<std::string>& notices() const { return notices_; }

  // The judgements held against the run's matches, nothing left unchecked.
  Result<JudgementMatching> match(const SearchSnapshot& snapshot) const;

  // What a shard keeps in its part: the matching against its own files
  // (snapshot), with the judgements of the other shards' files (in corpus
  // but not in snapshot) left to them.
  Result<PartJudgements> for_part(const SearchSnapshot& snapshot, const std::vector<std::string>& corpus) const;

  // Saves the table from the found judgements when --precision-out was
  // given, and says so ("precision saved to ...") for the run's summary;
  // nullopt when it was not asked for.
  Result<std::optional<std::string>> save(const SearchSnapshot& snapshot, const std::vector<JudgedMatch>& found,
                                          FormulaGuard guard) const;

 private:
  PrecisionOptions options_;
  std::optional<Judgements> judgements_;
  std::optional<FileGrouping> grouping_;
  std::vector<std::string> notices_;
};

}  // namespace quorvel::batch
