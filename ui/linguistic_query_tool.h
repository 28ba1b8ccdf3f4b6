// LinguisticQueryTool: the application object. It builds the window's two
// tabs inside root and wires every command to the analysis core. Each method
// runs on the GUI thread; the core does the work and says what box to show.
#pragma once

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <QObject>
#include <QPoint>

#include "core/analysis_state.h"
#include "core/commands.h"
#include "core/corpus_search.h"

class QCheckBox;
class QComboBox;
class QMainWindow;
class QModelIndex;
class QProgressBar;
class QTabWidget;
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
  // of root.
  LinguisticQueryTool(QMainWindow& root, UserDialogs& dialogs);
  ~LinguisticQueryTool() override;

  // The commands.
  void load_pattern_file();
  void load_corpus_files();
  void run_search();
  void update_results_table();
  void update_display(const QString& mode);
  void show_concordance(const QPoint& viewport_position);
  void save_results();
  void save_concordance();

  const AnalysisState& state() const { return state_; }
  bool search_running() const;

  // The window's parts, named as the rest of the program names them.
  QMainWindow& root;
  QTabWidget* notebook = nullptr;
  QWidget* stats_frame = nullptr;
  QWidget* conc_frame = nullptr;
  QTreeView* tree = nullptr;
  QTreeView* conc_tree = nullptr;
  QCheckBox* case_var = nullptr;
  QComboBox* encoding_var = nullptr;
  QComboBox* display_var = nullptr;
  QCheckBox* transpose_var = nullptr;
  QProgressBar* progress = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void create_statistics_tab();
  void create_concordance_tab();
  QWidget* create_control_row();
  QWidget* create_display_row();
  QWidget* create_notes();
  void create_statistics_table();

  void open_concordance_of(const QModelIndex& index);
  void save_in_background(std::function<UserMessage()> write);
  void show_message(const UserMessage& message);

  // SearchObserver: the worker's notices, once they have reached this thread.
  void on_progress(double value) override;
  void on_complete() override;
  void on_failure(const std::string& description) override;

  UserDialogs& dialogs_;
  AnalysisState state_;
  StatisticsModel* stats_model_ = nullptr;
  ConcordanceModel* conc_model_ = nullptr;
  std::shared_ptr<QtNoticePoster> poster_;
  std::unique_ptr<SearchController> search_;
  int saves_running_ = 0;
  std::vector<std::thread> saves_;  // joined on destruction
};

}  // namespace quorvel
