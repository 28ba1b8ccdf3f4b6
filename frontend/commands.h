// The commands' work once their dialogs have answered, and the message box
// each one shows. The window shows these boxes; the probe records them. Both
// therefore say exactly the same thing for the same outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/failure.h"
#include "core/model/concordance.h"
#include "core/model/report_table.h"
#include "core/search/analysis_state.h"
#include "core/search/corpus_search.h"

namespace quorvel {

struct UserMessage {
  enum class Kind { information, warning, error };
  Kind kind;
  std::string title;
  std::string text;
};

struct PatternLoadOutcome {
  std::optional<std::size_t> loaded;  // the number of labels, on success
  UserMessage message;
};

// "Pattern File" after the dialog returned path.
PatternLoadOutcome load_pattern_file_at(AnalysisState& state, const std::string& path);

// The expressions of patterns that do not compile, with label and reason
// (which says where), in pattern-file order: what a search would skip, told
// as soon as the file is loaded. Compiles under the search's memory budget;
// stop_requested ends it early (the window closing).
PatternSetCheck check_expressions(const PatternSet& patterns, bool case_sensitive,
                                  const std::function<bool()>& stop_requested = [] { return false; });

// The box when memory ran out in the middle of a command (building a table,
// saving): the command is dropped, and a save never replaces a file with a
// part of it.
UserMessage out_of_memory_message();

// "Corpus Files" after the dialog returned a non-empty list of paths.
UserMessage load_corpus_files_at(AnalysisState& state, const std::vector<std::string>& paths);

// "Search": the error box when there is nothing to search, else nullopt.
std::optional<UserMessage> search_refusal(const AnalysisState& state);

inline constexpr std::string_view kConcordanceDataMissing =
    "Concordance data not found. Please try running the search again.";

// The warning box for a cell of more lines than a concordance can show, or
// nullopt when they fit.
std::optional<UserMessage> concordance_too_large(std::uint64_t lines);

// The warning box for a label's lines over every file when the texts to read
// again (bytes) do not fit in what may be kept at once (budget), or nullopt
// when they do.
std::optional<UserMessage> label_lines_beyond_memory(std::uint64_t bytes, std::uint64_t budget);
// The same for the lines of a word tab's row (a type, a collocate, a form,
// a cluster) over every file.
std::optional<UserMessage> row_lines_beyond_memory(std::uint64_t bytes, std::uint64_t budget);
// The same for the files a sample's lines were drawn from.
std::optional<UserMessage> sample_lines_beyond_memory(std::uint64_t bytes, std::uint64_t budget);

// "Save": the error box when there are no results ("No results to save."),
// else nullopt.
std::optional<UserMessage> results_save_refusal(const SearchSnapshot& snapshot);

// "Save" once the writer (export/results_export.h) has saved to path or
// failed: "Results saved to {path}" or "Failed to save results: {reason}".
UserMessage results_save_message(const std::optional<Failure>& failure, const std::string& path);

// "Save concordance": the warning box when there are no lines ("No
// concordance lines to save."), else nullopt.
std::optional<UserMessage> concordance_save_refusal(const ConcordanceCell& lines);

// "Save concordance" once the writer (export/concordance_export.h) has saved
// to path or failed: "Concordance saved to {path}" or "Failed to save
// concordance: {reason}".
UserMessage concordance_save_message(const std::optional<Failure>& failure, const std::string& path);

// What the Saves of the Dispersion and Compare tabs write.
enum class ReportKind { dispersion_table, comparison, dispersion_plot, group_chart, word_list, keywords, keyword_chart, collocates };

// The Save of a table of no rows: the results' refusal, "No results to
// save.", else nullopt.
std::optional<UserMessage> report_save_refusal(const ReportTable& table);

// A report's Save once written to path or failed: "Dispersion table saved
// to {path}" or "Failed to save dispersion table: {reason}"; likewise
// "Comparison", "Plot", "Chart", "Word list", "Keywords", "Keyword chart"
// and, for the Collocates tab's collocates, forms or clusters, "Table".
UserMessage report_save_message(ReportKind kind, const std::optional<Failure>& failure, const std::string& path);

// The status line's word on a Save the user cancelled: "Save cancelled:
// {path} is as it was".
std::string save_cancelled_text(const std::string& path);

// The progress window's text while lines go to path: "Saving 1,590,000
// lines to {file name}...".
std::string save_progress_text(std::uint64_t lines, const std::string& path);

// The box that says a copy was cut short, or nullopt when selected lines fit.
std::optional<UserMessage> copy_cut_short(std::size_t selected_lines);

}  // namespace quorvel
