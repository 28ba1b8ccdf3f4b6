// The word-based tables batch writes beside the statistics table (word
// list, keywords, forms, clusters, collocates), from what a whole run's
// search gathered of each file's words or from the merged parts; the
// gathering each run asks its search for; and the counting of a reference
// corpus for keywords. The window builds the same tables with the same
// builders.
//
// The groups and labels are settled before the search, so that a mistake in
// them costs no search time. Each object belongs to one run; runs on
// different threads do not meet.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/failure.h"
#include "core/base/ordered_map.h"
#include "core/io/corpus_encoding.h"
#include "core/model/comparison_table.h"
#include "core/search/analysis_state.h"
#include "export/delimited_text.h"
#include "tools/quorvel-batch/batch_options.h"
#include "tools/quorvel-batch/follow_up_tables.h"
#include "tools/quorvel-batch/output_clash.h"
#include "tools/quorvel-batch/partial_result.h"
#include "tools/quorvel-batch/word_table_options.h"

namespace quorvel::batch {

// One file's gathered words, named.
struct GatheredFile {
  std::string name;
  std::shared_ptr<const FileWords> words;
};

// What the word tables are made of: every file of the run in corpus order,
// and the reference corpus's types when keywords are against one.
struct WordTableInputs {
  std::vector<GatheredFile> files;
  std::optional<TypeCounts> reference;
};

// What a search must gather for the options: a whole run what its tables
// need, a shard what its options name (--gather-words: types and forms).
// Every label the options name is in patterns (unknown_word_label).
WordGathering word_gathering_for(const WordTableOptions& options, const PatternSet& patterns,
                                 WordTableCommand command);

// The first label the options name that patterns lacks, worded
// ("--clusters: the pattern file has no label X"), or nullopt.
std::optional<Failure> unknown_word_label(const WordTableOptions& options, const PatternSet& patterns);

// Adds the word tables' files to a run's outputs, and the reference corpus
// (its files and lists) to its inputs, for the clash check.
void add_word_table_paths(const WordTableOptions& options, const std::vector<std::string>& reference_files,
                          std::vector<RolePath>& outputs, std::vector<RolePath>& inputs);

// The types of each reference file (named by its path), read and decoded as
// the corpus is, in the order given. Fails when a file cannot be read or
// decoded, naming it.
Result<std::vector<NamedTypes>> count_reference_files(const std::vector<std::string>& paths, CorpusEncoding encoding,
                                                      bool case_sensitive);

// Every file's gathered words of a search's results, in their order.
std::vector<GatheredFile> gathered_files_of(const std::vector<std::shared_ptr<const FileSearchResult>>& results);

// The parts' words as one run over corpus (every file name, in corpus
// order) would have gathered them, and what they gathered. Fails when parts
// gathered differently, or a reference file is counted twice or not at all.
// The parts are already merged (merge_partial_results): they belong together.
struct MergedWords {
  GatheredKinds gathered;
  bool has_reference = false;
  WordTableInputs inputs;
};
Result<MergedWords> merge_part_words(const std::vector<NamedPart>& parts, const std::vector<std::string>& corpus);

// Why the parts cannot give the tables the options ask for ("the parts hold
// no clusters of NEG with --cluster-span 1,1 ..."), or nullopt.
std::optional<Failure> missing_from_parts(const WordTableOptions& options, const MergedWords& merged);

class WordTables {
 public:
  // Finds the keyword groups among files (file name -> path, in corpus
  // order), as the comparison finds its groups.
  static Result<WordTables> prepare(const WordTableOptions& options, const FollowUpOptions& follow_up,
                                    const PatternSet& patterns, const OrderedMap<std::string, std::string>& files);

  // What the grouping left out, one line each; none when the comparison,
  // which reads the same grouping, tells it.
  const std::vector<std::string>& notices() const { return notices_; }

  // Saves the tables asked for and says what it saved ("word list of 1,234
  // types saved to ..."). Text files write their text cells under guard.
  // Fails when a group or the reference corpus has no token, or a save fails.
  Result<std::vector<std::string>> save(const WordTableInputs& inputs, FormulaGuard guard) const;

 private:
  WordTableOptions options_;
  PatternSet patterns_;
  std::optional<ComparedGroups> groups_;
  std::vector<std::string> notices_;
};

}  // namespace quorvel::batch
