// LinguisticQueryTool: the application object. It puts the tabs (each a
// class of its own) inside root, keeps the menu, the status line and the
// commands, and wires the tabs' requests to them. Each method runs on the
// GUI thread; the core does the work and says what box to show. Work that
// can take long (reading a pattern file, saving) runs on other threads, and
// its outcome comes back through the event loop.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/search/analysis_state.h"
#include "frontend/commands.h"
#include "core/model/concordance.h"
#include "core/model/file_metadata.h"
#include "core/model/session_file.h"
#include "core/search/found_again.h"
#include "core/search/search_controller.h"
#include "ui/judgement_book.h"
#include "ui/latest_job.h"
#include "ui/serial_runner.h"
#include "frontend/window_texts.h"

class QLabel;
class QMainWindow;
class QMenu;
class QTabWidget;

namespace quorvel {

class CollocatesTab;
class CompareTab;
class ConcordanceTab;
class DispersionTab;
class FileViewWindow;
class KeywordsTab;
class ReferenceCorpus;
class PatternTester;
class PrecisionTab;
class QtNoticePoster;
class SaveCommands;
struct SaveJob;
class StatisticsTab;
class UserDialogs;
class WordCorpus;
class WordsTab;

class LinguisticQueryTool final : public QObject, private SearchObserver {
  Q_OBJECT

 public:
  // root and dialogs must outlive the tool. The tool's widgets are children
  // of root. Folders, geometry, display mode and recent pattern
  // files are kept in the application's QSettings.
  LinguisticQueryTool(QMainWindow& root, UserDialogs& dialogs);
  ~LinguisticQueryTool() override;

  // The commands.
  void load_pattern_file();
  void load_pattern_file_from(const QString& path);  // a recent file, or one dropped on the window
  void load_corpus_files();
  void load_corpus_files_from(const QStringList& paths);
  void run_search();
  void stop_search();
  void update_results_table();
  void update_display(const QString& mode);
  // The concordance of a cell, with its line-th line (stored order)
  // selected when given (a click on a plot's tick).
  void open_concordance(const std::string& file_name, const std::string& label,
                        std::optional<std::uint32_t> line = std::nullopt);
  void open_label_concordance(const std::string& label);  // over every file
  void load_metadata_file();
  void load_metadata_file_from(const QString& path);
  void load_reference_corpus();
  void load_reference_corpus_from(const QStringList& paths);
  // The Collocates tab with label's collocates.
  void show_collocates(const QString& label);
  // The dispersion plot of label, in the Dispersion tab.
  void plot_dispersion(const QString& label);
  // The concordance line's file with its matches highlighted and the line's
  // match in sight.
  void show_line_in_file(std::uint32_t line);
  void save_results();
  void save_concordance();
  void open_pattern_tester();
  // Files handed over on the command line: a pattern file (told by its
  // content) loads as one, the rest as the corpus selection.
  void open_files(const QStringList& paths);

  // Samples and judgements (judgement_commands.cpp). The Sample dialog for
  // label's lines in file, or in the Compare group named group, or (both
  // empty) in every searched file; then the sample's lines in the
  // Concordance tab, ready to judge.
  void sample_lines(const std::string& label, const std::string& file = {}, const std::string& group = {},
                    SampleStrata strata = SampleStrata::none);
  // The same without the dialog: the request's label, source, size, seed, strata.
  void draw_sample_lines(SessionSample request);
  const std::optional<SessionSample>& sample() const { return sample_; }
  const JudgementBook& judgements() const { return judgements_; }
  // The Precision tab anew from the judgements and the last search.
  void refresh_precision();

  // Sessions (session_commands.cpp). Save writes the session and the
  // judgements beside it; Open asks first about judgements not saved, then
  // restores the inputs, searches again, matches the judgements and shows
  // the sample again.
  void save_session();
  void save_session_as();
  void open_session();
  void open_session_from(const QString& path);
  // Asks Save / Discard / Cancel when judgements are not saved; false when
  // the user cancels (or the save fails): nothing may be thrown away.
  bool settle_unsaved_judgements();
  const QString& session_path() const { return session_path_; }
  // A session being opened: its pattern file, search or sample still to come.
  bool session_restore_pending() const { return restore_after_load_ || restore_after_search_; }

  const AnalysisState& state() const { return state_; }
  // Every file of the last completed search, for the word tabs.
  const std::vector<std::shared_ptr<const FileSearchResult>>& searched_files() const {
    return state_.snapshot ? state_.snapshot->files() : no_search().files();
  }
  DisplayMode display_mode() const { return display_mode_; }
  // A fixed budget of kept texts and spans for the searches from now on, in
  // place of the share of the memory available (kept_lines_budget); for
  // tests that need files beyond it.
  void set_kept_lines_budget(std::uint64_t bytes) { fixed_kept_lines_budget_ = bytes; }
  bool search_running() const;
  bool pattern_load_running() const { return pattern_loads_running_ > 0; }
  bool save_running() const { return saves_running_ > 0; }

  // The window's parts. A tab is added by a class of its own, a member
  // here and a few lines in the constructor that wire its requests.
  QMainWindow& root;
  QTabWidget* notebook = nullptr;
  StatisticsTab* statistics = nullptr;
  ConcordanceTab* concordance = nullptr;
  DispersionTab* dispersion = nullptr;
  CompareTab* compare = nullptr;
  KeywordsTab* keywords = nullptr;
  WordsTab* words = nullptr;
  CollocatesTab* collocates = nullptr;
  PrecisionTab* precision = nullptr;
  FileViewWindow* file_view = nullptr;  // made on first use
  QLabel* status_var = nullptr;  // the status line
  QMenu* recent_menu = nullptr;
  PatternTester* pattern_tester = nullptr;  // made when first opened

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void create_tabs();
  void create_analysis_tabs();
  void create_word_tabs();
  void create_precision_tab();
  void restore_metadata();
  void create_menu();
  void restore_settings();

  void show_concordance_outcome(const ConcordanceOutcome& outcome, const std::string& label,
                                std::optional<std::uint32_t> line = std::nullopt,
                                const std::string& highlighted_word = {});
  // The plot of label over the last completed search, its spans found again
  // off the GUI thread where the search let them go.
  void show_dispersion_plot(const std::string& label);
  // The bytes of texts and spans a search, or lines found again, may keep.
  std::uint64_t lines_budget() const;
  // The warning for lines that could not be found again; nothing when found.
  bool refuse_unfound(const FoundAgain& found, const char* title);
  void save_in_background(SaveJob job);
  void show_message(const UserMessage& message);
  void update_status();
  void update_notices();
  void search_ended(SearchPhase phase);
  // The corpus selection without its box; the box's message.
  UserMessage select_corpus_files(const QStringList& paths);

  // judgement_commands.cpp
  std::vector<std::string> sample_files(const SessionSample& request) const;
  FileGrouping current_grouping() const;
  void show_sample(SessionSample request, const std::vector<std::shared_ptr<const FileSearchResult>>& files);
  void show_saved_sample();
  void report_gone_judgements();
  // session_commands.cpp
  Session current_session(const QString& path) const;
  bool write_session(const QString& path);
  void apply_session(const Session& session);
  void finish_session_restore();
  void restore_compare_choices();
  // The title names the session, marked while its judgements are not saved.
  void update_title();
  void remember_recent_pattern_file(const QString& path);
  void join_finished_pattern_loads();
  void rebuild_recent_menu();
  bool handle_drop(QEvent* event);

  // SearchObserver: the worker's notices, once they have reached this thread.
  void on_progress(double value) override;
  void on_complete() override;
  void on_failure(const std::string& description) override;
  void on_invalid_expressions(const std::vector<InvalidExpression>& expressions) override;

  UserDialogs& dialogs_;
  AnalysisState state_;
  DisplayMode display_mode_ = DisplayMode::counts;  // the Display drop-down's choice
  std::optional<std::uint64_t> fixed_kept_lines_budget_;
  // What the statistics table shows, for saving it: the snapshot and the
  // rows' labels as of the last refill (null when the table shows none).
  std::shared_ptr<const SearchSnapshot> shown_snapshot_;
  std::vector<std::string> shown_labels_;
  std::string concordance_label_;  // the label of the concordance on screen
  std::unique_ptr<SaveCommands> report_saves_;
  std::shared_ptr<QtNoticePoster> poster_;
  std::unique_ptr<SearchController> search_;
  std::unique_ptr<LinesFinder> lines_finder_;  // finds the lines of files the search let go

  // Judgements, the sample on screen and the session they belong to.
  JudgementBook judgements_;
  // The judgements of files whose lines the last search let go, held
  // against those files read again off the GUI thread once the search
  // completed: until then, or when a file could not be read again, they are
  // not counted. Judgements made afterwards were made on lines of this
  // search and count as they are.
  struct UncheckedJudgements {
    std::shared_ptr<const SearchSnapshot> search;  // the search they were checked against
    bool checked = false;
    std::set<MatchKey> gone;     // judged matches that search does not have
    std::set<MatchKey> pending;  // not checked (yet, or at all)
  };
  UncheckedJudgements unchecked_;
  void check_unchecked_judgements();
  std::unique_ptr<LatestJob> judgement_check_;
  std::optional<SessionSample> sample_;
  QString session_path_;
  QString program_title_;  // the title without a session
  QString pattern_file_path_;
  std::optional<Session> restoring_;  // the session being opened
  bool restore_after_load_ = false;    // its pattern file is loading
  bool restore_after_search_ = false;  // its search is running

  // The status line's and the notices' facts.
  QString pattern_file_name_;
  QString settings_unkept_;  // the settings file when it cannot be written, said in the status line
  SearchPhase phase_ = SearchPhase::none;
  double progress_value_ = 0;
  QString search_started_at_;
  QElapsedTimer search_clock_;
  double search_seconds_ = 0;
  std::string search_encoding_;
  std::vector<InvalidExpression> invalid_expressions_;
  bool search_case_sensitive_ = false;  // the running search's Case box, for its word tables

  std::uint64_t pattern_load_generation_ = 0;
  int pattern_loads_running_ = 0;
  // The threads that read and compile pattern files; told to stop and
  // joined when the window closes, never left running behind it.
  struct PatternLoad {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<PatternLoad> pattern_loads_;
  int saves_running_ = 0;
  // The word tabs' sources: the last search's files and the reference corpus.
  std::unique_ptr<WordCorpus> word_corpus_;
  std::unique_ptr<ReferenceCorpus> reference_corpus_;

  // Last: destroyed first, so that its thread is joined while the rest of
  // the tool still stands.
  std::unique_ptr<SerialRunner> saves_ = std::make_unique<SerialRunner>();  // one save at a time
};

}  // namespace quorvel
