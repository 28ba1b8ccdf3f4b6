// LinguisticQueryTool: the application object. It builds the window's two
// tabs inside root and wires every command to the analysis core. Each method
// runs on the GUI thread; the core does the work and says what box to show.
// Work that can take long (reading a pattern file, saving, sorting or
// filtering a big concordance) runs on other threads, and its outcome comes
// back through the event loop.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/search/analysis_state.h"
#include "frontend/commands.h"
#include "core/model/concordance.h"
#include "core/search/search_controller.h"
#include "ui/serial_runner.h"
#include "frontend/window_texts.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;
class QTreeView;
class QWidget;

namespace quorvel {

class ConcordanceModel;
class QtNoticePoster;
class StatisticsModel;
class UserDialogs;

class LinguisticQueryTool final : public QObject, private SearchObserver {
  Q_OBJECT

 public:
  // root and dialogs must outlive the tool. The tool's widgets are children
  // of root. Folders, geometry, encoding, display mode and recent pattern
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
  void show_concordance(const QPoint& viewport_position);
  void save_results();
  void save_concordance();
  void copy_statistics();
  void copy_concordance();

  const AnalysisState& state() const { return state_; }
  bool search_running() const;
  bool pattern_load_running() const { return pattern_loads_running_ > 0; }
  bool concordance_order_pending() const { return concordance_order_pending_; }
  bool copy_pending() const { return copies_running_ > 0; }

  // The window's parts, named as the rest of the program names them.
  QMainWindow& root;
  QTabWidget* notebook = nullptr;
  QWidget* stats_frame = nullptr;
  QWidget* conc_frame = nullptr;
  QTreeView* tree = nullptr;
  QTableView* conc_tree = nullptr;  // a table, not a tree: a million rows lay out at no cost
  QCheckBox* case_var = nullptr;
  QComboBox* encoding_var = nullptr;
  QComboBox* display_var = nullptr;
  QCheckBox* transpose_var = nullptr;
  QProgressBar* progress = nullptr;
  QGroupBox* pattern_group = nullptr;
  QPushButton* stop_button = nullptr;
  QLabel* notices_var = nullptr;    // what the last search skipped or lost
  QLabel* status_var = nullptr;     // the status line
  QLabel* conc_count_var = nullptr;  // "32,740 lines"
  QComboBox* conc_sort_var = nullptr;
  QLineEdit* conc_filter_var = nullptr;
  QMenu* recent_menu = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void create_menu();
  void create_statistics_tab();
  void create_concordance_tab();
  QWidget* create_control_row();
  QWidget* create_display_row();
  QWidget* create_notes();
  void create_statistics_table();
  void restore_settings();

  void open_concordance_of(const QModelIndex& index);
  void request_concordance_order();
  void show_concordance_order(std::shared_ptr<const std::vector<std::uint32_t>> order);
  void fit_node_column();
  void update_concordance_count();
  void save_in_background(std::function<UserMessage()> write);
  void show_message(const UserMessage& message);
  void update_status();
  void update_notices();
  void search_ended(SearchPhase phase);
  void remember_recent_pattern_file(const QString& path);
  void rebuild_recent_menu();
  bool handle_drop(QEvent* event);

  // SearchObserver: the worker's notices, once they have reached this thread.
  void on_progress(double value) override;
  void on_complete() override;
  void on_failure(const std::string& description) override;
  void on_invalid_expressions(const std::vector<InvalidExpression>& expressions) override;

  UserDialogs& dialogs_;
  AnalysisState state_;
  // What the statistics table shows, for saving it: the display inputs
  // (patterns, results, word counts, mode) as of the last refill. While a
  // search runs the state fills with the new search; this does not.
  std::shared_ptr<const AnalysisState> shown_state_;
  StatisticsModel* stats_model_ = nullptr;
  ConcordanceModel* conc_model_ = nullptr;
  QTimer* filter_delay_ = nullptr;
  int node_fitted_width_ = 100;  // NODE's width as last fitted to the matches shown
  std::shared_ptr<QtNoticePoster> poster_;
  std::unique_ptr<SearchController> search_;

  // The status line's and the notices' facts.
  QString pattern_file_name_;
  SearchPhase phase_ = SearchPhase::none;
  double progress_value_ = 0;
  QString search_started_at_;
  QElapsedTimer search_clock_;
  double search_seconds_ = 0;
  std::string search_encoding_;
  std::vector<InvalidExpression> invalid_expressions_;

  std::uint64_t pattern_load_generation_ = 0;
  int pattern_loads_running_ = 0;
  int saves_running_ = 0;
  int copies_running_ = 0;
  bool concordance_order_pending_ = false;
  // Bumped by every new sort, filter or cell; an older job sees it and stops.
  std::shared_ptr<std::atomic<std::uint64_t>> concordance_generation_ =
      std::make_shared<std::atomic<std::uint64_t>>(0);

  // Last: destroyed first, so that their threads are joined while the rest
  // of the tool still stands.
  std::unique_ptr<SerialRunner> concordance_jobs_ = std::make_unique<SerialRunner>();
  std::unique_ptr<SerialRunner> saves_ = std::make_unique<SerialRunner>();  // one save at a time
};

}  // namespace quorvel
