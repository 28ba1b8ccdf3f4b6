// A shard's partial result: what one share of the files contributes to the
// table (each file's word count and per-label counts), with what the merge
// needs to check that the parts belong together: the pattern set, the
// choices and the whole run's file list. Saved as JSON. Pure functions apart
// from the file reads and writes; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/model/judgements.h"
#include "core/search/analysis_state.h"
#include "core/base/failure.h"
#include "tools/quorvel-batch/batch_options.h"
#include "tools/quorvel-batch/part_words.h"

namespace quorvel::batch {

struct FileCounts {
  std::string name;
  std::uint64_t words = 0;
  std::vector<std::pair<std::string, std::uint64_t>> counts;  // label, count, in the search's order
};

// What a shard given --judgements keeps of them: the judged matches it found
// among its own files' matches, and those it found gone (its files', and
// those of files outside the corpus). Judged matches are few (people judge
// them one by one), so the part keeps them whole rather than tallies:
// merge then builds the precision table by label, group or file with the
// very function a whole run uses.
struct PartJudgements {
  std::uint64_t digest = 0;  // content_hash of the judgements' text: every part must have read the same
  std::vector<JudgedMatch> found;
  std::vector<MatchKey> gone;
};

struct PartialResult {
  PatternSet patterns;
  CorpusEncoding encoding = CorpusEncoding::utf8;
  bool case_sensitive = false;
  ShardChoice shard;
  std::vector<std::string> corpus;  // every file name of the whole run, in corpus order
  std::vector<FileCounts> files;    // this shard's files, in corpus order
  PartWords words;                  // what the shard gathered of its files' words, for the word tables
  std::optional<PartJudgements> judgements;  // with --judgements only
};

// A shard's search as a part.
PartialResult partial_result_of(const SearchSnapshot& snapshot, ShardChoice shard, std::vector<std::string> corpus);

// Writes part to path whole or not at all, as every table is saved (see
// SaveFile: a random temporary name beside it, synced, renamed into place;
// devices and pipes refused), so that a merge never reads half a part.
std::optional<Failure> write_partial_result(const PartialResult& part, const std::string& path);

// The part at path, checked against itself before anything is built from
// it: labels exactly its pattern set's, in order; counts and word counts
// whole numbers that a search can reach; its files in its own file list,
// once each. A failure names path and the field ("files[0].words: -1 is not
// a whole number of 0 or more").
Result<PartialResult> read_partial_result(const std::string& path);

struct NamedPart {
  std::string path;  // names the part in failures
  PartialResult part;
};

// The snapshot that one search over all files would have left, as far as the
// tables read it (pattern set and choices, files in corpus order with their
// word counts and counts), once every part is checked: the same pattern set and choices, the same
// file list and shard count, every shard once, every file in exactly one part.
// Nothing is sized by the shard count a part claims.
Result<std::shared_ptr<const SearchSnapshot>> merge_partial_results(const std::vector<NamedPart>& parts);

// The judgements of parts (already merged by merge_partial_results) as one
// run over all files would have matched them: found in corpus order, gone
// once each. nullopt when no part kept judgements; fails when only some
// did, or they read different judgements files.
Result<std::optional<JudgementMatching>> merge_part_judgements(const std::vector<NamedPart>& parts);

}  // namespace quorvel::batch
