/*
 * Carries a run's precision options from reading to saved table. prepare fills an object once; the
 * other methods are const and work from what it stored. match holds the stored judgements against
 * a snapshot, for_part narrows that matching to what one shard may report, and save turns found
 * judgements, with the stored grouping if there is one, into rows, then a table, then a file.
 * Failures travel back as values, reworded where the path or the table would otherwise be unclear.
 */
#include "tools/quorvel-batch/precision_output.h"

#include <algorithm>
#include <unordered_set>

#include "core/io/file_fingerprint.h"
#include "core/model/judgements_found_again.h"
#include "core/model/precision.h"
#include "export/report_export.h"
#include "frontend/group_texts.h"

namespace quorvel::batch {

void add_precision_paths(const PrecisionOptions& options, std::vector<RolePath>& outputs,
                         std::vector<RolePath>& inputs) {
  if (options.precision_out) outputs.push_back({"--precision-out", *options.precision_out});
  if (options.judgements) inputs.push_back({"judgements file", *options.judgements});
}

std::string gone_judgement_notice(const MatchKey& key) {
  return "judged match no longer found, not counted: " + key.file + " " + key.label + " " +
         std::to_string(key.start) + "-" + std::to_string(key.end);
}

Result<PrecisionOutput> PrecisionOutput::prepare(const PrecisionOptions& options, const FollowUpOptions& follow_up,
                                                 const OrderedMap<std::string, std::string>& files) {
  PrecisionOutput output;
  output.options_ = options;
  if (options.judgements) {
    Result<Judgements> judgements = read_judgements(*options.judgements);
    if (!judgements) return Failure{*options.judgements + ": " + judgements.failure()};
    output.judgements_ = std::move(judgements.value());
  }
  // Metadata is read only when a table by group will be written. follow_up.metadata and
  // follow_up.group_by must both be set by then: this branch relies on the caller for that.
  if (options.precision_out && options.breakdown == PrecisionBreakdown::label_by_group) {
    Result<FileMetadata> metadata = read_file_metadata(*follow_up.metadata);
    if (!metadata) return Failure{metadata_failed(metadata.failure()).text};
    Result<FileGrouping> grouping = group_files_by_attribute(metadata.value(), files, *follow_up.group_by);
    if (!grouping) return Failure{grouping.failure()};
    // --compare words the same grouping's notices already.
    if (!follow_up.compare) output.notices_ = grouping_notices(grouping.value(), *follow_up.group_by);
    output.grouping_ = std::move(grouping.value());
  }
  return output;
}

Result<JudgementMatching> PrecisionOutput::match(const SearchSnapshot& snapshot) const {
  // Without judgements the result is an empty matching, not a failure.
  if (!judgements_) return JudgementMatching{};
  return match_judgements_finding_again(*judgements_, snapshot);
}

// Call only when has_judgements() is true: the digest is taken from the stored judgements.
Result<PartJudgements> PrecisionOutput::for_part(const SearchSnapshot& snapshot,
                                                 const std::vector<std::string>& corpus) const {
  Result<JudgementMatching> matching = match(snapshot);
  if (!matching) return Failure{matching.failure()};
  PartJudgements part;
  part.digest = content_hash(judgements_text(*judgements_, {}));
  part.found = std::move(matching.value().found);
  const std::unordered_set<std::string> in_corpus(corpus.begin(), corpus.end());
  for (const JudgedMatch& judged : matching.value().gone) {
    const std::string& file = judged.match.file;
    // With a corpus of a.txt and b.txt and a shard that searched a.txt only, a gone match in a.txt
    // is kept and one in b.txt is dropped, since only b.txt's shard can tell. One in c.txt,
    // outside the corpus, is kept by every shard given these judgements, so the merge must drop
    // repeats.
    if (snapshot.find_file(file) != nullptr || !in_corpus.contains(file)) part.gone.push_back(judged.match);
  }
  return part;
}

Result<std::optional<std::string>> PrecisionOutput::save(const SearchSnapshot& snapshot,
                                                         const std::vector<JudgedMatch>& found,
                                                         FormulaGuard guard) const {
  if (!options_.precision_out) return std::optional<std::string>{};
  // Null unless prepare made a grouping, which it does only for the breakdown by group.
  const FileGrouping* grouping = grouping_ ? &*grouping_ : nullptr;
  const ReportTable table = precision_table(precision_rows(snapshot, found, options_.breakdown, grouping),
                                            options_.breakdown);
  if (auto failure = save_report_table(table, *options_.precision_out, guard)) {
    return Failure{"Failed to save the precision table: " + failure->description};
  }
  return std::optional<std::string>{"precision saved to " + *options_.precision_out};
}

}  // namespace quorvel::batch
