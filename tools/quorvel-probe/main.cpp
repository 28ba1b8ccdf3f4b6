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
#include "core/search/task_queue.h"
#include "export/concordance_export.h"
#include "export/results_export.h"
#include "tools/quorvel-probe/probe_options.h"
#include "tools/quorvel-probe/probe_report.h"

namespace quorvel::probe {
namespace {

using json = nlohmann::ordered_json;

// Records every notice in the order it ran on the main thread.
class NoticeRecorder : public SearchObserver {
 public:
  explicit NoticeRecorder(json& notices) : notices_(notices) {}

  void on_progress(double value) override { notices_.push_back({{"progress", value}}); }
  void on_complete() override {
    notices_.push_back({{"complete", true}});
    finished_ = true;
  }
  void on_failure(const std::string& description) override {
    notices_.push_back({{"failure", description}});
    finished_ = true;
  }
  bool finished() const { return finished_; }

 private:
  json& notices_;
  bool finished_ = false;
};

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

json corpus_load(AnalysisState& state, const std::vector<std::string>& paths) {
  load_corpus_files_at(state, paths);
  json files = json::array();
  for (const auto& [name, path] : state.corpus_file_paths) files.push_back(json::array({name, path}));
  return {{"loaded", state.corpus_file_paths.size()}, {"files", files}};
}

void run_search(AnalysisState& state, const ProbeOptions& options, ProbeReport& report) {
  if (auto refusal = search_refusal(state)) {
    report.search_refused = refusal->text;
    return;
  }
  auto queue = std::make_shared<TaskQueue>();
  NoticeRecorder recorder(report.search_notices);
  SearchController controller(state, recorder, queue);
  controller.start(make_search_request(state, options.encoding, options.case_sensitive));
  queue->run_until([&] { return recorder.finished(); });
}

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
ConcordanceOutcome click_cell(const AnalysisState& state, const std::optional<StatisticsTable>& table,
                              const ConcordanceClick& click) {
  if (!table) return {};
  std::size_t column = 0;
  for (std::size_t i = 1; i < table->columns.size() && column == 0; ++i) {
    if (table->columns[i] == click.file_name) column = i;
  }
  const bool has_row = std::any_of(table->rows.begin(), table->rows.end(),
                                   [&](const StatisticsRow& row) { return row.label == click.label; });
  if (column == 0 || !has_row) return {};
  return open_concordance(state, column, click.label);
}

json message_of(const UserMessage& message) { return {{"message", message.text}}; }

ProbeReport run_steps(AnalysisState& state, const ProbeOptions& options) {
  ProbeReport report;
  if (options.patterns) {
    report.patterns = pattern_load(state, *options.patterns);
    report.pattern_set = pattern_set_of(state);
  }
  if (!options.corpus.empty()) report.corpus = corpus_load(state, options.corpus);
  run_search(state, options, report);
  if (options.reload_patterns) report.reload = pattern_load(state, *options.reload_patterns);

  state.current_display_mode = options.mode;
  const std::optional<StatisticsTable> table = build_statistics_table(state);
  report.table = table_of(table, options.mode);

  if (options.save_results) {
    auto refusal = results_save_refusal(state);
    const std::string& path = *options.save_results;
    report.save_results =
        message_of(refusal ? *refusal : results_save_message(save_results(state, path, options.transpose), path));
  }
  if (options.concordance) report.concordance = click_cell(state, table, *options.concordance);
  if (options.save_concordance) {
    const ConcordanceCell lines = report.concordance ? report.concordance->cell : ConcordanceCell{};
    auto refusal = concordance_save_refusal(lines);
    const std::string& path = *options.save_concordance;
    report.save_concordance =
        message_of(refusal ? *refusal : concordance_save_message(save_concordance(lines, path), path));
  }
  return report;
}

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
  write_report(out, report, state, options.value().with_spans);
  out.close();
  if (!out) {
    std::cerr << "quorvel-probe: failed writing " << options.value().json_path << '\n';
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace quorvel::probe

int main(int argc, char** argv) {
  const int exit_code = quorvel::probe::run(argc, argv);
  // As in the window: a search's detached worker may still be running (a
  // stopped search that has not noticed yet). The process ends without
  // waiting for it and without running static destructors underneath it;
  // only our own output needs flushing first.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(exit_code);
}
