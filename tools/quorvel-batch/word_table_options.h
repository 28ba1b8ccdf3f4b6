// The word-based tables' options (word list, keywords, forms, clusters,
// collocates), which a whole run and a merge both take, and the gathering
// options a shard takes so that its part holds what the merge will need.
// Parsing and checking only; nothing here touches a file. Plain data and
// functions; thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/failure.h"
#include "core/model/collocates.h"
#include "core/search/file_words.h"

namespace quorvel::batch {

// Keywords of the files whose column is target against those where it is
// reference, or every other file of the grouping.
struct KeywordGroupChoice {
  std::string target;
  std::optional<std::string> reference;  // nullopt: --rest
};

struct LabelClusters {
  std::string label;
  ClusterSpan span;
};

struct LabelCollocates {
  std::string label;
  CollocateWindow window;
};

struct WordTableOptions {
  std::optional<std::string> wordlist_out;
  std::optional<std::uint64_t> wordlist_min;  // default 1

  std::optional<KeywordGroupChoice> keyword_groups;  // --keywords A B|--rest
  bool keywords_against_reference = false;           // --keywords-reference
  std::vector<std::string> reference_files;          // --reference FILE
  std::vector<std::string> reference_lists;          // --reference-from LIST, one path a line
  std::optional<std::string> keywords_out;
  std::optional<std::uint64_t> keywords_min;  // default kDefaultKeywordMinimumFrequency

  std::optional<std::string> forms_out;

  std::optional<std::string> clusters_label;
  std::optional<ClusterSpan> cluster_span;
  std::optional<std::string> clusters_out;

  std::optional<std::string> collocates_label;
  std::optional<CollocateWindow> collocate_window;  // default 5,5
  std::optional<std::uint64_t> collocates_min;            // O, default 3
  std::optional<std::uint64_t> collocates_min_frequency;  // F, default 3
  std::optional<std::string> collocates_out;

  bool gather_words = false;  // --gather-words, a shard's: every file's types and every label's forms

  std::optional<LabelClusters> clusters() const;
  std::optional<LabelCollocates> collocates() const;
  CollocateMinimums collocate_minimums() const;
  bool any_table() const { return wordlist_out || keywords_out || forms_out || clusters_out || collocates_out; }
  // Whether a table needs every token's type (word list, keywords, the
  // collocates' F and N).
  bool needs_types() const { return wordlist_out || keywords_out || collocates_out; }
};

// Which command the options are given to: each takes its own share of them.
enum class WordTableCommand { search, shard, merge };

// Reads one word-table option; next_value hands out the option's next
// value. taken is false when option is none of them.
std::optional<Failure> take_word_table_option(const std::string& option,
                                              const std::function<Result<std::string>()>& next_value,
                                              WordTableOptions& options, bool& taken);

// What is missing or contradictory among the options for command.
// groups_given: --metadata and --group-by are there.
std::optional<Failure> check_word_table_options(const WordTableOptions& options, WordTableCommand command,
                                                bool groups_given);

}  // namespace quorvel::batch
