/*
 * Puts the outcome of each user command into a UserMessage, and for loading and checking files
 * first calls the core function that does the work. A refusal function is asked before a command
 * starts and returns nullopt when it may go on. The matching save message is built afterwards from
 * the writer's Failure, where nullopt means the file was saved. No state is kept here between
 * calls; the two loaders work on the AnalysisState they are handed.
 */
#include "frontend/commands.h"

#include <filesystem>

#include "core/regex/regex_engine.h"
#include "frontend/window_texts.h"

#include "core/search/pattern_file.h"

namespace quorvel {

PatternLoadOutcome load_pattern_file_at(AnalysisState& state, const std::string& path) {
  Result<std::size_t> loaded = read_pattern_file(state, path);
  if (!loaded) {
    // The count stays nullopt on failure, so a caller can tell a file that could not be read from
    // one that gave 0 patterns.
    return {std::nullopt,
            {UserMessage::Kind::error, "Error", "Failed to load pattern file: " + loaded.failure()}};
  }
  return {loaded.value(),
          {UserMessage::Kind::information, "Success", "Loaded " + std::to_string(loaded.value()) + " patterns."}};
}

UserMessage load_corpus_files_at(AnalysisState& state, const std::vector<std::string>& paths) {
  // The box quotes the count that set_corpus_files returns, not paths.size(), so it reports what
  // was taken into the state.
  const std::size_t loaded = set_corpus_files(state, paths);
  return {UserMessage::Kind::information, "Success", "Loaded " + std::to_string(loaded) + " corpus files."};
}

// The text promises that files on disk are unchanged, so a command that may end in this box must
// not write over its target piece by piece.
UserMessage out_of_memory_message() {
  return {UserMessage::Kind::error, "Error",
          "Not enough memory to finish. Files on disk were left as they were; close other programs or "
          "choose fewer files, and try again."};
}

std::optional<UserMessage> search_refusal(const AnalysisState& state) {
  // One missing half is enough to refuse: patterns without a corpus, or a corpus without patterns,
  // give the same box as having neither.
  if (state.patterns.empty() || state.corpus_file_paths.empty()) {
    return UserMessage{UserMessage::Kind::error, "Error", "Please load pattern and corpus files first."};
  }
  return std::nullopt;
}

std::optional<UserMessage> results_save_refusal(const SearchSnapshot& snapshot) {
  if (snapshot.empty()) return UserMessage{UserMessage::Kind::error, "Error", "No results to save."};
  return std::nullopt;
}

UserMessage results_save_message(const std::optional<Failure>& failure, const std::string& path) {
  // An engaged failure decides the box; path is used only in the success text, since the failure
  // text relies on the description to say what went wrong.
  if (failure) return {UserMessage::Kind::error, "Error", "Failed to save results: " + failure->description};
  return {UserMessage::Kind::information, "Success", "Results saved to " + path};
}

std::optional<UserMessage> concordance_save_refusal(const ConcordanceCell& lines) {
  // This is a warning, while an empty result table or report is refused with an error; the kind is
  // part of what the box shows, so keep the two apart.
  if (lines.empty()) {
    return UserMessage{UserMessage::Kind::warning, "Warning", "No concordance lines to save."};
  }
  return std::nullopt;
}

UserMessage concordance_save_message(const std::optional<Failure>& failure, const std::string& path) {
  if (failure) return {UserMessage::Kind::error, "Error", "Failed to save concordance: " + failure->description};
  return {UserMessage::Kind::information, "Success", "Concordance saved to " + path};
}

std::optional<UserMessage> report_save_refusal(const ReportTable& table) {
  if (table.rows.empty()) return UserMessage{UserMessage::Kind::error, "Error", "No results to save."};
  return std::nullopt;
}

UserMessage report_save_message(ReportKind kind, const std::optional<Failure>& failure, const std::string& path) {
  // What is saved, as the success and the failure name it.
  struct Words {
    const char* saved;
    const char* failed;
  };
  // Calling the lambda on the spot lets each case return its pair while words stays const. The
  // switch has no default, so a compiler that warns about unhandled enum values can point out a
  // new ReportKind. Until it gets a case of its own, a new kind would be called a dispersion
  // table, because the return after the switch serves everything that falls through.
  const Words words = [kind]() -> Words {
    switch (kind) {
      case ReportKind::comparison:
        return {"Comparison", "comparison"};
      case ReportKind::dispersion_plot:
        return {"Plot", "plot"};
      case ReportKind::group_chart:
        return {"Chart", "chart"};
      case ReportKind::word_list:
        return {"Word list", "word list"};
      case ReportKind::keywords:
        return {"Keywords", "keywords"};
      case ReportKind::keyword_chart:
        return {"Keyword chart", "keyword chart"};
      case ReportKind::collocates:
        return {"Table", "table"};
      case ReportKind::dispersion_table:
        break;
    }
    return {"Dispersion table", "dispersion table"};
  }();
  if (failure) {
    // The std::string around the first literal is needed: two const char pointers cannot be joined
    // with +. The lower-case word is used because it stands in mid-sentence, and the capitalised
    // one below opens its sentence.
    return {UserMessage::Kind::error, "Error", std::string("Failed to save ") + words.failed + ": " + failure->description};
  }
  return {UserMessage::Kind::information, "Success", std::string(words.saved) + " saved to " + path};
}

std::optional<UserMessage> concordance_too_large(std::uint64_t lines) {
  // The limit is inclusive: a cell of exactly kMaxConcordanceLines lines is still shown.
  if (lines <= kMaxConcordanceLines) return std::nullopt;
  return UserMessage{UserMessage::Kind::warning, "Concordance",
                     "This cell has " + group_thousands(lines) + " lines, more than the " +
                         group_thousands(kMaxConcordanceLines) +
                         " a concordance can show. Narrow the expression and search again."};
}

namespace {

// "WHAT need 3 MB of text, more than the 2 MB that may be kept at once.
// INSTEAD", or nullopt when they fit.
std::optional<UserMessage> lines_beyond_memory(const char* title, std::string_view what, std::uint64_t bytes,
                                               std::uint64_t budget, std::string_view instead) {
  if (bytes <= budget) return std::nullopt;
  constexpr std::uint64_t kMegabyte = 1000 * 1000;
  // The need is rounded up and the budget down, so the box cannot claim that 2 MB is more than 2
  // MB. With 2,000,001 bytes against a budget of 2,000,000, the need is 3,000,000 / 1,000,000 = 3
  // and the budget 2. Plain division would give 2 for both.
  return UserMessage{UserMessage::Kind::warning, title,
                     std::string(what) + " need " + group_thousands((bytes + kMegabyte - 1) / kMegabyte) +
                         " MB of text, more than the " + group_thousands(budget / kMegabyte) +
                         " MB that may be kept at once. " + std::string(instead)};
}

}  // namespace

std::optional<UserMessage> label_lines_beyond_memory(std::uint64_t bytes, std::uint64_t budget) {
  // The three callers differ only in title, subject and advice. The subject must be a plural
  // without a full stop, because " need " follows it directly, and the advice must be a whole
  // sentence.
  return lines_beyond_memory("Concordance", "The lines of this label over every file", bytes, budget,
                             "Open one file's cell instead.");
}

std::optional<UserMessage> row_lines_beyond_memory(std::uint64_t bytes, std::uint64_t budget) {
  return lines_beyond_memory("Concordance", "The lines of this row over every file", bytes, budget,
                             "Search fewer files to see them.");
}

std::optional<UserMessage> sample_lines_beyond_memory(std::uint64_t bytes, std::uint64_t budget) {
  return lines_beyond_memory("Sample", "The files this sample's lines are in", bytes, budget,
                             "Sample one file's cell, or fewer lines.");
}

std::optional<UserMessage> copy_cut_short(std::size_t selected_lines) {
  // A selection of exactly kMaxCopiedLines is copied whole and needs no box. The text below speaks
  // of the first lines, so the code that copies must cut at the same constant and keep the
  // beginning of the selection.
  if (selected_lines <= kMaxCopiedLines) return std::nullopt;
  return UserMessage{UserMessage::Kind::information, "Copy",
                     "Copied the first " + group_thousands(kMaxCopiedLines) + " of the " +
                         group_thousands(selected_lines) +
                         " selected lines. Save the concordance to keep all of them."};
}

PatternSetCheck check_expressions(const PatternSet& patterns, bool case_sensitive,
                                  const std::function<bool()>& stop_requested) {
  SearchRequest request;
  // The patterns are copied into the request, so the caller's set is left alone. Only the pattern
  // set and the case setting are filled in; no corpus file is named, as the check is about the
  // expressions. Case sensitivity has to match the coming search for both to compile the
  // expressions alike.
  request.pattern_set.assign(patterns.begin(), patterns.end());
  request.case_sensitive = case_sensitive;
  return check_pattern_set(request, stop_requested);
}

std::string save_cancelled_text(const std::string& path) { return "Save cancelled: " + path + " is as it was"; }

std::string save_progress_text(std::uint64_t lines, const std::string& path) {
  // Only the last part of the path is shown while saving, so "/data/out/lines.txt" becomes
  // "lines.txt". The cancel text above keeps the full path, as it tells the user which file was
  // left alone.
  const std::string file_name = std::filesystem::path(path).filename().string();
  return "Saving " + group_thousands(lines) + (lines == 1 ? " line" : " lines") + " to " + file_name + "...";
}

}  // namespace quorvel
