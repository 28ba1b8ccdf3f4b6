// AnalysisState: what the user has loaded and what the last search produced.
//
// The window owns exactly one; the probe owns one the same way. Only the GUI
// thread touches it: a search builds each file's outputs privately and the
// GUI thread installs them (install_file_result) when the search's notice
// arrives, so no reader can ever see a half-built entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/io/corpus_text.h"
#include "core/regex/match_span.h"
#include "core/search/file_words.h"
#include "core/base/ordered_map.h"

namespace quorvel {


// Label -> its regular expressions as written in the pattern file.
using PatternSet = OrderedMap<std::string, std::vector<std::string>>;

// File name -> label -> count.
using SearchResults = OrderedMap<std::string, OrderedMap<std::string, std::uint64_t>>;

// Everything one search produced for one file. Immutable once built; the
// text and span lists are shared with whatever shows them (a concordance on
// screen keeps its lines even after a later search replaces the state's).
struct FileSearchResult {
  std::string file_name;
  std::shared_ptr<const CorpusText> text;  // null when the search kept counts only
  std::uint64_t words = 0;
  DecodingOutcome decoding;  // undecodable bytes, a doubt about the encoding, the one detected
  OrderedMap<std::string, std::uint64_t> counts;                    // label -> matches
  OrderedMap<std::string, std::shared_ptr<const SpanList>> spans;  // label -> spans; empty when counts only
  std::shared_ptr<const FileWords> gathered;  // what the request's WordGathering asked for; null when nothing
};

// What one search produced, file by file.
struct SearchOutputs {
  std::unordered_map<std::string, std::shared_ptr<const CorpusText>> corpus_texts;
  std::unordered_map<std::string, OrderedMap<std::string, std::shared_ptr<const SpanList>>>
      match_positions;
  SearchResults results;
  std::unordered_map<std::string, std::uint64_t> word_counts;
  // What decoding found per file name; only files it has something to say
  // about (DecodingOutcome::worth_a_notice).
  std::unordered_map<std::string, DecodingOutcome> decodings;
  // Every file's result whole, in search order: what the word-based tables
  // read.
  std::vector<std::shared_ptr<const FileSearchResult>> files;

  // Empties all six.
  void clear_outputs();

  // Records one searched file in all six at once (texts and spans only
  // where the search kept them).
  void install_file_result(std::shared_ptr<const FileSearchResult> file);
};

// The display drop-down's choices.
enum class DisplayMode { counts, ratio, tf_idf };

// "Counts", "Ratio" or "tf-idf": the drop-down's own texts, which the probe
// and the settings use too.
std::string_view display_mode_name(DisplayMode mode);

// The mode a drop-down text names; any other text is Counts, as the table
// has always treated it.
DisplayMode display_mode_named(std::string_view name);

// The inputs, and the outputs of the last search that completed: the table,
// the concordance and Save all read these, so they agree whatever happened
// to a later search.
struct AnalysisState : SearchOutputs {
  PatternSet patterns;
  OrderedMap<std::string, std::string> corpus_file_paths;  // file name -> path

  DisplayMode current_display_mode = DisplayMode::counts;
};

}  // namespace quorvel
