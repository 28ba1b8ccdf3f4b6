// quorvel-probe: walks the window's road (patterns, corpus, search, display
// mode, save, concordance, save) through the same core calls the window
// makes, with the dialogs' answers taken from the command line, and writes
// what each step showed as one JSON document.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>

#include "frontend/commands.h"
#include "core/model/concordance.h"
#include "core/search/corpus_search.h"
#include "core/model/statistics_table.h"
#include "core/search/search_controller.h"
#include "export/concordance_export.h"
#include "export/results_export.h"
#include "tools/quorvel-probe/probe_options.h"
#include "tools/quorvel-probe/probe_report.h"

namespace quorvel::probe {
namespace {

using json = nlohmann::ordered_json;

// Records every notice in the order the search posted it, and gathers the
// files in a snapshot as the window's controller does (though the probe
// installs it however the search ended: it shows the outputs the search
// left, the files before a failure included).
class NoticeRecorder final : public SearchEvents {
 public:
  // Keeps a reference to the caller's JSON array, which must outlive the recorder. The snapshot is
  // shared, so the caller can install it once the search is over.
  NoticeRecorder(json& notices, std::shared_ptr<SearchSnapshot> snapshot)
      : notices_(notices), snapshot_(std::move(snapshot)) {}

  // Progress goes straight into the report, while a finished file goes only into the snapshot and
  // leaves no notice of its own. The end is held back for record_end.
  void post(SearchNotice notice) override {
    if (const auto* progress = std::get_if<ProgressNotice>(&notice)) {
      notices_.push_back({{"progress", progress->value}});
    } else if (const auto* file = std::get_if<FileFinishedNotice>(&notice)) {
      snapshot_->add_file(file->file);
    } else if (auto* end = std::get_if<SearchEnd>(&notice)) {
      end_ = std::move(*end);  // needs no memory; recorded once the search has returned
    }
  }

  // The search's end as the last notice: every search has one.
  void record_end() {
    // Call this once, after search_corpus has returned, since it moves the stored end out. If the
    // search posted none, the report shows an out-of-memory failure, so the notices still close
    // with an end.
    const SearchEnd end = end_ ? std::move(*end_) : SearchEnd::out_of_memory();
    switch (end.kind) {
      case SearchEnd::Kind::completed:
        notices_.push_back({{"complete", true}});
        break;
      case SearchEnd::Kind::stopped:
        notices_.push_back({{"stopped", true}});
        break;
      case SearchEnd::Kind::failed:
        notices_.push_back({{"failure", std::string(end.reason_text())}});
        break;
    }
  }
  bool stop_requested() const override { return false; }
  void write_output_line(const std::string& line) override { output_.write(line); }

 private:
  json& notices_;
  std::shared_ptr<SearchSnapshot> snapshot_;
  OutputLineWriter output_;
  std::optional<SearchEnd> end_;
};

// The result has one key, either loaded or error, so a reader of the report can tell the outcomes
// apart by the key alone.
json pattern_load(AnalysisState& state, const std::string& path) {
  const PatternLoadOutcome outcome = load_pattern_file_at(state, path);
  if (outcome.loaded) return {{"loaded", *outcome.loaded}};
  return {{"error", outcome.message.text}};
}

json pattern_set_of(const AnalysisState& state) {
  json labels = json::array();
  for (const auto& [label, expressions] : state.patterns) labels.push_back(json::array({label, expressions}));
  return labels;
}

// The count and the list are taken from the state after loading, not from the paths asked for, so
// they show what the corpus really holds.
json corpus_load(AnalysisState& state, const std::vector<std::string>& paths) {
  load_corpus_files_at(state, paths);
  json files = json::array();
  for (const auto& [name, path] : state.corpus_file_paths) files.push_back(json::array({name, path}));
  return {{"loaded", state.corpus_file_paths.size()}, {"files", files}};
}

// A refusal is recorded and leaves state.snapshot as it was; the later steps then work on whatever
// last_search gives.
void run_search(AnalysisState& state, const ProbeOptions& options, ProbeReport& report) {
  if (auto refusal = search_refusal(state)) {
    report.search_refused = refusal->text;
    return;
  }
  const SearchRequest request =
      make_search_request(state, encoding_from_choice(options.encoding), options.case_sensitive);
  // The snapshot takes its inputs from the request itself, so it describes what was searched even
  // if the state changes afterwards, as it does when patterns are reloaded.
  auto snapshot = std::make_shared<SearchSnapshot>(inputs_of(request));
  NoticeRecorder recorder(report.search_notices, snapshot);
  search_corpus(request, recorder);
  recorder.record_end();
  state.snapshot = std::move(snapshot);
}

// Without a table, the mode is still reported, with empty columns and rows. Each row starts with
// its label, so its cells line up with the columns, where the files begin at position 1.
json table_of(const std::optional<StatisticsTable>& table, const std::string& mode) {
  json columns = json::array();
  json rows = json::array();
  if (table) {
    columns = table->columns;
    for (const StatisticsRow& row : table->rows) {
      json cells = json::array({row.label});
      for (const DisplayValue& value : row.values) cells.push_back(value.text());
      rows.push_back(std::move(cells));
    }
  }
  return {{"mode", mode}, {"columns", columns}, {"rows", rows}};
}

// The double-click on the cell of file_name's column and label's row, from
// the handler's file index on; a cell the table does not show is a miss.
ConcordanceOutcome click_cell(const SearchSnapshot& snapshot, const std::optional<StatisticsTable>& table,
                              const ConcordanceClick& click) {
  if (!table) return {};
  // Column 0 holds the labels and can never be a file's, so 0 also serves as not found. With the
  // columns label, a.txt and b.txt, a click on b.txt gives 2.
  std::size_t column = 0;
  for (std::size_t i = 1; i < table->columns.size() && column == 0; ++i) {
    if (table->columns[i] == click.file_name) column = i;
  }
  const bool has_row = std::any_of(table->rows.begin(), table->rows.end(),
                                   [&](const StatisticsRow& row) { return row.label == click.label; });
  if (column == 0 || !has_row) return {};
  return open_concordance(snapshot, column, click.label);
}

json message_of(const UserMessage& message) { return {{"message", message.text}}; }

// The steps build on one another through state, so their order counts: patterns and corpus before
// the search, and the table before the click that is looked up in it.
ProbeReport run_steps(AnalysisState& state, const ProbeOptions& options) {
  ProbeReport report;
  if (options.patterns) {
    report.patterns = pattern_load(state, *options.patterns);
    report.pattern_set = pattern_set_of(state);
  }
  if (!options.corpus.empty()) report.corpus = corpus_load(state, options.corpus);
  run_search(state, options, report);
  // Reloading after the search changes the labels that make the table's rows but not the snapshot
  // they are filled from. report.pattern_set keeps the set from before the reload.
  if (options.reload_patterns) report.reload = pattern_load(state, *options.reload_patterns);

  const DisplayMode mode = display_mode_named(options.mode);
  // This refers to the state's last search, so it is taken after run_search, and nothing below may
  // replace the snapshot.
  const SearchSnapshot& searched = state.last_search();
  const std::vector<std::string> rows = labels_of(state.patterns);
  const std::optional<StatisticsTable> table = build_statistics_table(searched, rows, mode);
  report.table = table_of(table, options.mode);

  if (options.save_results) {
    auto refusal = results_save_refusal(searched);
    const std::string& path = *options.save_results;
    // The save sits in the branch without a refusal, so a refused save writes nothing and only its
    // message is reported.
    report.save_results = message_of(
        refusal ? *refusal
                : results_save_message(
                      save_results(calculate_display_values(searched, rows, mode), path, options.transpose), path));
  }
  if (options.concordance) report.concordance = click_cell(searched, table, *options.concordance);
  if (options.save_concordance) {
    // With no click asked for, an empty cell goes through the same refusal check as a real one.
    const ConcordanceCell lines = report.concordance ? report.concordance->cell : ConcordanceCell{};
    auto refusal = concordance_save_refusal(lines);
    const std::string& path = *options.save_concordance;
    report.save_concordance =
        message_of(refusal ? *refusal : concordance_save_message(save_concordance(lines, path), path));
  }
  return report;
}

// Returns 2 for a bad command line, 1 when the report cannot be written and 0 otherwise. A refused
// or failed search still gives 0, because the report itself tells of it.
int run(int argc, const char* const* argv) {
  Result<ProbeOptions> options = parse_probe_options(argc, argv);
  if (!options) {
    std::cerr << "quorvel-probe: " << options.failure() << '\n' << kProbeUsage;
    return 2;
  }
  AnalysisState state;
  const ProbeReport report = run_steps(state, options.value());

  std::ofstream out(options.value().json_path, std::ios::binary);
  if (!out) {
    std::cerr << "quorvel-probe: cannot write " << options.value().json_path << '\n';
    return 1;
  }
  write_report(out, report, state.last_search(), options.value().with_spans);
  // Closing flushes what is still buffered, so a full disk may show only now. Testing the stream
  // before the close could miss it.
  out.close();
  if (!out) {
    std::cerr << "quorvel-probe: failed writing " << options.value().json_path << '\n';
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace quorvel::probe

int main(int argc, char** argv) { return quorvel::probe::run(argc, argv); }
