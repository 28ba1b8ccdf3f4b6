#include "tools/quorvel-batch/batch_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "frontend/commands.h"
#include "frontend/window_texts.h"
#include "core/model/concordance.h"
#include "core/search/corpus_search.h"
#include "core/io/file_io.h"
#include "core/search/pattern_file.h"
#include "core/search/search_controller.h"
#include "export/concordance_export.h"
#include "export/results_export.h"
#include "export/workbook_file.h"
#include "tools/quorvel-batch/batch_options.h"
#include "tools/quorvel-batch/follow_up_tables.h"
#include "tools/quorvel-batch/output_clash.h"
#include "tools/quorvel-batch/partial_result.h"
#include "tools/quorvel-batch/precision_output.h"
#include "tools/quorvel-batch/progress_report.h"
#include "tools/quorvel-batch/shard_plan.h"
#include "tools/quorvel-batch/word_tables.h"

namespace quorvel::batch {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kProgram = "quorvel-batch: ";

// A failure on its own line, named after the program.
int fail(const Console& console, const std::string& text) {
  console.err << kProgram << text << '\n' << std::flush;
  return kFailure;
}

int usage_error(const Console& console, const std::string& text) {
  console.err << kProgram << text << "\n\n" << kBatchUsage << std::flush;
  return kUsageError;
}

// ---------------------------------------------------------------------------
// Corpus

// The first byte below 0x20 or DEL, which no file name of a corpus holds on
// purpose.
std::optional<char32_t> control_character_in(std::string_view path) {
  for (const unsigned char byte : path) {
    if (byte < 0x20 || byte == 0x7F) return byte;
  }
  return std::nullopt;
}

// Paths of a file list: one a line (blank lines skipped, a CR before the LF
// dropped: lists written on Windows), or each ended by a NUL. A path with a
// control character is refused with its line's number: a NUL in a list of
// lines is a list from find -print0 given to the wrong option, and a tab or
// a CR inside a path is a list with more than paths in it.
Result<std::vector<std::string>> read_file_list(const FileList& list) {
  std::string content;
  if (list.path == "-") {
    content.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    Result<std::string> read = read_whole_file(list.path);
    if (!read) return Failure{"cannot read the file list: " + read.failure()};
    content = std::move(read.value());
  }
  const bool by_line = list.separator == ListSeparator::line;
  const char separator = by_line ? '\n' : '\0';
  const std::string list_name = list.path == "-" ? "standard input" : list.path;
  std::vector<std::string> paths;
  std::size_t begin = 0;
  for (std::size_t number = 1; begin < content.size(); ++number) {
    std::size_t end = content.find(separator, begin);
    if (end == std::string::npos) end = content.size();
    std::string path = content.substr(begin, end - begin);
    begin = end + 1;
    if (by_line && !path.empty() && path.back() == '\r') path.pop_back();
    if (path.empty()) continue;
    if (const std::optional<char32_t> character = control_character_in(path)) {
      std::string failure = list_name + ", " + (by_line ? "line " : "path ") + std::to_string(number) +
                            ": the path holds the control character " + code_point_name(*character);
      if (by_line && *character == 0) failure += "; a list written by find -print0 goes to --files-from0";
      return Failure{failure};
    }
    paths.push_back(std::move(path));
  }
  return paths;
}

Result<std::vector<std::string>> corpus_paths(const SearchOptions& options) {
  std::vector<std::string> paths = options.files;
  for (const FileList& list : options.file_lists) {
    Result<std::vector<std::string>> listed = read_file_list(list);
    if (!listed) return Failure{listed.failure()};
    paths.insert(paths.end(), listed.value().begin(), listed.value().end());
  }
  return paths;
}

// The reference corpus's paths: the --reference files, then each
// --reference-from list's, each path once.
Result<std::vector<std::string>> reference_paths(const WordTableOptions& options) {
  std::vector<std::string> listed = options.reference_files;
  for (const std::string& path : options.reference_lists) {
    Result<std::vector<std::string>> read = read_file_list({path, ListSeparator::line});
    if (!read) return Failure{read.failure()};
    listed.insert(listed.end(), read.value().begin(), read.value().end());
  }
  std::vector<std::string> paths;
  std::unordered_set<std::string> seen;
  for (std::string& path : listed) {
    if (seen.insert(path).second) paths.push_back(std::move(path));
  }
  return paths;
}

// Sizes decide the shards and feed the progress figures. A file that cannot
// be measured counts as empty here; its search says what is wrong with it.
std::uint64_t size_of(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

// Measures every file of state's selection and, for a shard, narrows the
// selection to the shard's share. Returns the sizes by file name.
std::unordered_map<std::string, std::uint64_t> select_share(AnalysisState& state,
                                                            const std::optional<ShardChoice>& shard) {
  std::vector<std::uint64_t> sizes;
  std::unordered_map<std::string, std::uint64_t> size_by_name;
  for (const auto& [name, path] : state.corpus_file_paths) {
    sizes.push_back(size_of(path));
    size_by_name.emplace(name, sizes.back());
  }
  if (shard) {
    std::vector<std::string> share;
    for (const std::size_t file : files_of_shard(sizes, shard->index, shard->count)) {
      share.push_back(state.corpus_file_paths.at_position(file).second);
    }
    set_corpus_files(state, share);
  }
  return size_by_name;
}

// The reference files a run counts: all of them, or for a shard its share,
// split by size as the corpus is.
std::vector<std::string> reference_share(const std::vector<std::string>& paths,
                                         const std::optional<ShardChoice>& shard) {
  if (!shard) return paths;
  std::vector<std::uint64_t> sizes;
  for (const std::string& path : paths) sizes.push_back(size_of(path));
  std::vector<std::string> share;
  for (const std::size_t file : files_of_shard(sizes, shard->index, shard->count)) share.push_back(paths[file]);
  return share;
}

// ---------------------------------------------------------------------------
// Search

// "Regex error for pattern '(' of label BAD: reason": an invalid expression
// as batch lists it, with its label, once per run.
std::string invalid_expression_text(const InvalidExpression& expression) {
  return "Regex error for pattern '" + expression.expression + "' of label " + expression.label + ": " +
         expression.reason;
}

// The search's events in a batch run: each file is installed as it comes
// (the counts alone, unless a concordance needs the spans) and counted in
// the progress report; the invalid expressions are listed once, with their
// labels, for the person running the batch. Unless they are to be skipped,
// they stop the search: the search reports them once it has compiled the
// pattern set, before it searches any file. Called from the search's
// threads one at a time, while the main thread waits in search_corpus.
class BatchSearchEvents final : public SearchEvents {
 public:
  BatchSearchEvents(SearchSnapshot& snapshot, const std::unordered_map<std::string, std::uint64_t>& sizes,
                    ProgressReport& progress, const Console& console, bool skip_invalid)
      : snapshot_(snapshot), sizes_(sizes), progress_(progress), console_(console), skip_invalid_(skip_invalid) {}

  void post(SearchNotice notice) override {
    if (const auto* file = std::get_if<FileFinishedNotice>(&notice)) {
      snapshot_.add_file(file->file);
      const auto size = sizes_.find(file->file->file_name);
      progress_.file_done(size == sizes_.end() ? 0 : size->second);
    } else if (auto* end = std::get_if<SearchEnd>(&notice)) {
      end_ = std::move(*end);  // needs no memory, so it cannot be lost
    } else if (auto* invalid = std::get_if<InvalidExpressionsNotice>(&notice)) {
      if (!skip_invalid_) {
        invalid_expressions_ = std::move(invalid->expressions);
        refused_ = true;
        return;
      }
      for (const InvalidExpression& expression : invalid->expressions) {
        console_.err << kProgram << invalid_expression_text(expression) << " (skipped in every file)\n";
      }
      invalid_ = invalid->expressions.size();
    }
  }
  bool stop_requested() const override { return refused_; }
  // On a terminal the core's standard-output lines go around the bar.
  void write_output_line(const std::string& line) override {
    if (progress_.terminal()) {
      progress_.write_output_line(line);
    } else {
      output_.write(line);
    }
  }

  // Why the search did not complete, or nothing when it did. A search that
  // told no end (which search_corpus never allows) did not complete either.
  std::optional<std::string> failure() const {
    if (!end_) return std::string(kSearchOutOfMemory);
    if (end_->kind == SearchEnd::Kind::completed) return std::nullopt;
    if (end_->kind == SearchEnd::Kind::stopped) return std::string("the search stopped before the last file");
    return std::string(end_->reason_text());
  }
  std::size_t invalid_expressions() const { return invalid_; }
  // The invalid expressions that stopped the search (none with skip_invalid).
  const std::vector<InvalidExpression>& refused_expressions() const { return invalid_expressions_; }

 private:
  SearchSnapshot& snapshot_;
  const std::unordered_map<std::string, std::uint64_t>& sizes_;
  ProgressReport& progress_;
  const Console& console_;
  OutputLineWriter output_;
  bool skip_invalid_;
  std::atomic<bool> refused_{false};
  std::vector<InvalidExpression> invalid_expressions_;
  std::optional<SearchEnd> end_;
  std::size_t invalid_ = 0;
};

// Every invalid expression that stopped the run, and what to do about it.
int refuse_invalid_expressions(const Console& console, const std::vector<InvalidExpression>& expressions) {
  for (const InvalidExpression& expression : expressions) {
    console.err << kProgram << invalid_expression_text(expression) << '\n';
  }
  const std::size_t count = expressions.size();
  console.err << kProgram << count << " invalid expression" << (count == 1 ? "" : "s")
              << ": nothing was searched; mend the pattern file, or give --skip-invalid to count "
              << (count == 1 ? "it" : "them") << " as 0 in every file\n"
              << std::flush;
  return kUsageError;
}

// "3 files (…)" or, for a shard, "3 of 10 files (…)".
std::string summary_of_search(const ProgressFigures& figures, bool shard, std::size_t corpus_files,
                              std::uint64_t words, double seconds, std::size_t invalid) {
  std::string summary = std::to_string(figures.files_done);
  if (shard) summary += " of " + std::to_string(corpus_files);
  summary += (shard ? corpus_files : figures.files_done) == 1 ? " file" : " files";
  char text[160];
  std::snprintf(text, sizeof text, " (%.1f MB, %llu words) searched in %.2f s (%.1f MB/s)",
                static_cast<double>(figures.bytes_done) / 1e6, static_cast<unsigned long long>(words), seconds,
                seconds > 0 ? static_cast<double>(figures.bytes_done) / 1e6 / seconds : 0.0);
  summary += text;
  if (invalid > 0) summary += "; " + std::to_string(invalid) + " invalid expression" + (invalid == 1 ? "" : "s");
  return summary;
}

// ---------------------------------------------------------------------------
// Concordance

// Every line of label over all files, file by file, each file's lines as
// the Concordance tab lists them after a double-click on its cell.
class AllFilesConcordance {
 public:
  AllFilesConcordance(const SearchSnapshot& snapshot, const std::string& label) {
    for (std::size_t column = 1; column <= snapshot.files().size(); ++column) {
      ConcordanceOutcome outcome = open_concordance(snapshot, column, label);
      if (outcome.kind != ConcordanceOutcome::Kind::lines) continue;
      total_ += outcome.cell.size();
      cells_.push_back(std::move(outcome.cell));
      ends_.push_back(total_);
    }
  }

  ConcordanceLines lines() const {
    return {total_, [this](std::size_t i) {
              const std::size_t cell = static_cast<std::size_t>(
                  std::upper_bound(ends_.begin(), ends_.end(), i) - ends_.begin());
              return cells_[cell].line(i - (cell == 0 ? 0 : ends_[cell - 1]));
            }};
  }

 private:
  std::vector<ConcordanceCell> cells_;
  std::vector<std::size_t> ends_;  // lines up to and including each cell
  std::size_t total_ = 0;
};

// ---------------------------------------------------------------------------
// Commands

// The follow-up tables of files, settled before any search or save; what
// the grouping left out goes to standard error.
Result<FollowUpTables> prepare_follow_ups(const FollowUpOptions& options,
                                          const OrderedMap<std::string, std::string>& files, const Console& console) {
  Result<FollowUpTables> tables = FollowUpTables::prepare(options, files);
  if (tables) {
    for (const std::string& notice : tables.value().notices()) console.err << kProgram << notice << '\n';
  }
  return tables;
}

// Saves the follow-up tables and adds what it saved to summary.
std::optional<std::string> save_follow_ups(const FollowUpTables& tables, const SearchSnapshot& snapshot,
                                           FormulaGuard guard, std::string& summary) {
  Result<std::vector<std::string>> saved = tables.save(snapshot, guard);
  if (!saved) return saved.failure();
  for (const std::string& text : saved.value()) summary += "; " + text;
  return std::nullopt;
}

// Saves the word tables and adds what they saved to summary.
std::optional<std::string> save_word_tables(const WordTables& tables, const WordTableInputs& inputs,
                                            FormulaGuard guard, std::string& summary) {
  Result<std::vector<std::string>> saved = tables.save(inputs, guard);
  if (!saved) return saved.failure();
  for (const std::string& text : saved.value()) summary += "; " + text;
  return std::nullopt;
}

int run_search_command(const SearchOptions& options, const Console& console) {
  const Clock::time_point started = Clock::now();
  Result<std::vector<std::string>> paths = corpus_paths(options);
  if (!paths) return fail(console, paths.failure());
  if (paths.value().empty()) return usage_error(console, "no corpus files given (the file lists are empty)");
  std::vector<RolePath> outputs = {{"--out", options.out}};
  for (const ConcordanceRequest& concordance : options.concordances) {
    outputs.push_back({"--concordance-out", concordance.out});
  }
  std::vector<RolePath> inputs = {{"pattern file", options.patterns}};
  for (const FileList& list : options.file_lists) {
    if (list.path != "-") inputs.push_back({"file list", list.path});
  }
  for (const std::string& path : paths.value()) inputs.push_back({"corpus file", path});
  add_follow_up_paths(options.follow_up, outputs, inputs);
  add_precision_paths(options.precision, outputs, inputs);
  Result<std::vector<std::string>> references = reference_paths(options.words);
  if (!references) return fail(console, references.failure());
  add_word_table_paths(options.words, references.value(), outputs, inputs);
  if (auto clash = output_clash(outputs, inputs)) return usage_error(console, clash->description);
  if (auto unwritable = unwritable_output(outputs)) return fail(console, unwritable->description);

  AnalysisState state;
  const PatternLoadOutcome patterns = load_pattern_file_at(state, options.patterns);
  if (!patterns.loaded) return fail(console, patterns.message.text);
  if (state.patterns.empty()) {
    return fail(console, options.patterns + " holds no pattern (lines of the form LABEL== expression; ...)");
  }
  for (const ConcordanceRequest& concordance : options.concordances) {
    if (!state.patterns.contains(concordance.label)) {
      return usage_error(console, "--concordance: the pattern file has no label " + concordance.label);
    }
  }
  if (auto unknown = unknown_word_label(options.words, state.patterns)) return usage_error(console, unknown->description);

  set_corpus_files(state, paths.value());
  const Result<FollowUpTables> follow_ups = prepare_follow_ups(options.follow_up, state.corpus_file_paths, console);
  if (!follow_ups) return fail(console, follow_ups.failure());
  const Result<PrecisionOutput> precision =
      PrecisionOutput::prepare(options.precision, options.follow_up, state.corpus_file_paths);
  if (!precision) return fail(console, precision.failure());
  for (const std::string& notice : precision.value().notices()) console.err << kProgram << notice << '\n';
  const Result<WordTables> word_tables =
      WordTables::prepare(options.words, options.follow_up, state.patterns, state.corpus_file_paths);
  if (!word_tables) return fail(console, word_tables.failure());
  for (const std::string& notice : word_tables.value().notices()) console.err << kProgram << notice << '\n';
  if (const std::size_t shadowed = paths.value().size() - state.corpus_file_paths.size(); shadowed > 0) {
    console.err << kProgram << shadowed << " path" << (shadowed == 1 ? "" : "s")
                << " share a file name with a later path; as in the window, the later one is searched\n";
  }
  const std::vector<std::string> corpus = state.corpus_file_paths.keys();
  const std::unordered_map<std::string, std::uint64_t> size_by_name = select_share(state, options.shard);
  std::uint64_t bytes_total = 0;
  for (const auto& [name, path] : state.corpus_file_paths) bytes_total += size_by_name.at(name);

  ProgressReport progress(console.err, console.err_is_terminal, state.corpus_file_paths.size(), bytes_total);
  // A shard may get no file at all (more shards than files): the Search
  // command would refuse, but the search still lists the invalid
  // expressions and the part still has to say so.
  SearchRequest request = make_search_request(state, options.encoding, options.case_sensitive);
  // The table needs only the counts, and a shard may be hundreds of
  // gigabytes; a concordance needs the spans and texts.
  request.keeping = options.concordances.empty() ? MatchKeeping::counts_only : MatchKeeping::spans;
  const WordTableCommand word_command = options.shard ? WordTableCommand::shard : WordTableCommand::search;
  request.words = word_gathering_for(options.words, state.patterns, word_command);
  // A shard counts its share of the reference corpus, a whole run all of it.
  std::optional<std::vector<NamedTypes>> reference_types;
  if (options.words.keywords_against_reference) {
    Result<std::vector<NamedTypes>> counted = count_reference_files(
        reference_share(references.value(), options.shard), options.encoding, options.case_sensitive);
    if (!counted) return fail(console, counted.failure());
    reference_types = std::move(counted.value());
  }
  auto snapshot = std::make_shared<SearchSnapshot>(inputs_of(request));
  BatchSearchEvents events(*snapshot, size_by_name, progress, console, options.skip_invalid);
  search_corpus(request, events);
  state.snapshot = snapshot;
  progress.finish();
  if (!events.refused_expressions().empty()) return refuse_invalid_expressions(console, events.refused_expressions());
  // Nothing is saved unless the search completed: a table of some files
  // would pass for the whole corpus.
  if (const std::optional<std::string> failure = events.failure()) return fail(console, "search failed: " + *failure);
  // The files whose bytes doubt the encoding, or that lost bytes, in the
  // words the window's notices use.
  for (const std::string& notice : file_notices(file_decodings(*snapshot), options.encoding)) {
    console.err << kProgram << notice << '\n';
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::string summary = summary_of_search(progress.figures(), options.shard.has_value(), corpus.size(),
                                          snapshot->total_words(), seconds, events.invalid_expressions());

  const auto list_gone = [&](const std::vector<MatchKey>& gone) {
    for (const MatchKey& key : gone) console.err << kProgram << gone_judgement_notice(key) << '\n';
  };
  if (options.shard) {
    PartialResult part = partial_result_of(*snapshot, *options.shard, corpus);
    if (precision.value().has_judgements()) {
      Result<PartJudgements> judged = precision.value().for_part(*snapshot, corpus);
      if (!judged) return fail(console, "cannot match the judgements: " + judged.failure());
      list_gone(judged.value().gone);
      part.judgements = std::move(judged.value());
    }
    part.words.gathered = gathered_kinds(request.words, state.patterns);
    if (part.words.gathered.any()) {
      for (const GatheredFile& file : gathered_files_of(snapshot->files())) part.words.files.push_back(file.words);
    }
    if (reference_types) part.words.reference = ReferenceShare{references.value(), std::move(*reference_types)};
    if (auto failure = write_partial_result(part, options.out)) {
      return fail(console, "Failed to save the partial result: " + failure->description);
    }
    console.err << kProgram << "shard " << options.shard->index << " of " << options.shard->count << ": "
                << summary << "; partial result saved to " << options.out << '\n';
    return kSuccess;
  }

  const UserMessage saved = results_save_message(
      save_results(calculate_display_values(*snapshot, snapshot->labels(), options.mode), options.out,
                   options.transpose, options.formula_guard),
      options.out);
  if (saved.kind == UserMessage::Kind::error) return fail(console, saved.text);
  summary += "; " + saved.text;

  for (const ConcordanceRequest& request : options.concordances) {
    const AllFilesConcordance concordance(*snapshot, request.label);
    const ConcordanceLines lines = concordance.lines();
    const UserMessage saved_lines = concordance_save_message(
        save_concordance_lines(lines, request.out, options.formula_guard), request.out);
    if (saved_lines.kind == UserMessage::Kind::error) return fail(console, saved_lines.text);
    summary += "; " + std::to_string(lines.count) + " concordance lines of " + request.label + "; " +
               saved_lines.text;
  }
  if (auto failure = save_follow_ups(follow_ups.value(), *snapshot, options.formula_guard, summary)) {
    return fail(console, *failure);
  }
  if (precision.value().has_judgements()) {
    Result<JudgementMatching> matching = precision.value().match(*snapshot);
    if (!matching) return fail(console, "cannot match the judgements: " + matching.failure());
    std::vector<MatchKey> gone;
    for (const JudgedMatch& judged : matching.value().gone) gone.push_back(judged.match);
    list_gone(gone);
    Result<std::optional<std::string>> saved_precision =
        precision.value().save(*snapshot, matching.value().found, options.formula_guard);
    if (!saved_precision) return fail(console, saved_precision.failure());
    if (saved_precision.value()) summary += "; " + *saved_precision.value();
  }
  WordTableInputs word_inputs{gathered_files_of(snapshot->files()), std::nullopt};
  if (reference_types) {
    word_inputs.reference.emplace();
    for (const NamedTypes& file : *reference_types) word_inputs.reference->merge(file.types);
  }
  if (auto failure = save_word_tables(word_tables.value(), word_inputs, options.formula_guard, summary)) {
    return fail(console, *failure);
  }
  console.err << kProgram << summary << '\n' << std::flush;
  return kSuccess;
}

int run_merge_command(const MergeOptions& options, const Console& console) {
  std::vector<RolePath> outputs = {{"--out", options.out}};
  std::vector<RolePath> inputs;
  for (const std::string& path : options.parts) inputs.push_back({"partial result", path});
  add_follow_up_paths(options.follow_up, outputs, inputs);
  add_precision_paths(options.precision, outputs, inputs);
  add_word_table_paths(options.words, {}, outputs, inputs);
  if (auto clash = output_clash(outputs, inputs)) return usage_error(console, clash->description);
  if (auto unwritable = unwritable_output(outputs)) return fail(console, unwritable->description);
  std::vector<NamedPart> parts;
  for (const std::string& path : options.parts) {
    Result<PartialResult> part = read_partial_result(path);
    if (!part) return fail(console, part.failure());
    parts.push_back({path, std::move(part.value())});
  }
  Result<std::shared_ptr<const SearchSnapshot>> merged = merge_partial_results(parts);
  if (!merged) return fail(console, "cannot merge: " + merged.failure());
  const SearchSnapshot& snapshot = *merged.value();
  // The merged snapshot lists every file of the run in corpus order, which
  // is all the grouping needs of a selection.
  OrderedMap<std::string, std::string> files;
  for (const auto& file : snapshot.files()) files.assign(file->file_name, file->file_name);
  const Result<FollowUpTables> follow_ups = prepare_follow_ups(options.follow_up, files, console);
  if (!follow_ups) return fail(console, follow_ups.failure());
  const Result<PrecisionOutput> precision = PrecisionOutput::prepare(options.precision, options.follow_up, files);
  if (!precision) return fail(console, precision.failure());
  for (const std::string& notice : precision.value().notices()) console.err << kProgram << notice << '\n';
  Result<std::optional<JudgementMatching>> judged = merge_part_judgements(parts);
  if (!judged) return fail(console, "cannot merge: " + judged.failure());
  if (options.precision.precision_out && !judged.value()) {
    return usage_error(console, "cannot merge: the parts hold no judged matches (give every shard --judgements)");
  }
  PatternSet patterns;
  for (const auto& [label, expressions] : snapshot.inputs().pattern_set) patterns.assign(label, expressions);
  if (auto unknown = unknown_word_label(options.words, patterns)) return usage_error(console, unknown->description);
  Result<MergedWords> words = merge_part_words(parts, files.keys());
  if (!words) return fail(console, "cannot merge: " + words.failure());
  if (auto missing = missing_from_parts(options.words, words.value())) {
    return usage_error(console, "cannot merge: " + missing->description);
  }
  const Result<WordTables> word_tables = WordTables::prepare(options.words, options.follow_up, patterns, files);
  if (!word_tables) return fail(console, word_tables.failure());
  for (const std::string& notice : word_tables.value().notices()) console.err << kProgram << notice << '\n';
  const UserMessage saved = results_save_message(
      save_results(calculate_display_values(snapshot, snapshot.labels(), options.mode), options.out,
                   options.transpose, options.formula_guard),
      options.out);
  if (saved.kind == UserMessage::Kind::error) return fail(console, saved.text);
  std::string summary = saved.text;
  if (auto failure = save_follow_ups(follow_ups.value(), snapshot, options.formula_guard, summary)) {
    return fail(console, *failure);
  }
  if (judged.value() && options.precision.precision_out) {
    for (const JudgedMatch& gone : judged.value()->gone) {
      console.err << kProgram << gone_judgement_notice(gone.match) << '\n';
    }
    Result<std::optional<std::string>> saved_precision =
        precision.value().save(snapshot, judged.value()->found, options.formula_guard);
    if (!saved_precision) return fail(console, saved_precision.failure());
    if (saved_precision.value()) summary += "; " + *saved_precision.value();
  }
  if (auto failure = save_word_tables(word_tables.value(), words.value().inputs, options.formula_guard, summary)) {
    return fail(console, *failure);
  }
  console.err << kProgram << "merged " << parts.size() << " part" << (parts.size() == 1 ? "" : "s") << ", "
              << snapshot.files().size() << " files, " << snapshot.total_words() << " words; " << summary << '\n'
              << std::flush;
  return kSuccess;
}

}  // namespace

namespace {

int run_batch_unguarded(const std::vector<std::string>& args, const Console& console) {
  Result<BatchCommand> command = parse_batch_command(args);
  if (!command) return usage_error(console, command.failure());
  if (std::holds_alternative<HelpRequest>(command.value())) {
    console.out << kBatchUsage << std::flush;
    return kSuccess;
  }
  if (const auto* merge = std::get_if<MergeOptions>(&command.value())) return run_merge_command(*merge, console);
  return run_search_command(std::get<SearchOptions>(command.value()), console);
}

}  // namespace

// Memory may run out after the search too (building or saving a table): the
// run then ends with a worded failure, never a crash.
int run_batch(const std::vector<std::string>& args, const Console& console) {
  try {
    return run_batch_unguarded(args, console);
  } catch (const std::bad_alloc&) {
    console.err << kProgram << "not enough memory to go on; nothing more was saved\n" << std::flush;
    return kFailure;
  }
}

}  // namespace quorvel::batch
