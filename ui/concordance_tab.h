// The Concordance tab: one cell's lines with their count, sort and filter.
// Sorting, filtering and copying a million lines run on the tab's own
// background thread and come back through the event loop, newest request
// wins. Saving is the window's command, reached through save_requested.
// GUI thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/concordance.h"
#include "core/model/judgements.h"
#include "ui/serial_runner.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTableView;
class QTimer;

namespace quorvel {

class ConcordanceModel;
class JudgementBook;
class QtNoticePoster;
class UserDialogs;

class ConcordanceTab final : public QWidget {
  Q_OBJECT

 public:
  // dialogs must outlive the tab.
  ConcordanceTab(UserDialogs& dialogs, QWidget* parent);
  ~ConcordanceTab() override;

  // Shows cell's lines, label's matches, in the sort chosen and unfiltered,
  // with the cell's line-th line (stored order) selected and in sight when
  // given, and highlighted_word (when not empty) marked as a whole word
  // until the user filters.
  void show_cell(ConcordanceCell cell, const std::string& label, std::optional<std::uint32_t> line = std::nullopt,
                 const std::string& highlighted_word = {});
  // No lines, and a heading that says how to get some.
  void clear();

  const ConcordanceModel& model() const { return *model_; }

  // Where the lines' judgements are kept (null: none); book must outlive
  // the tab or be replaced first.
  void set_judgement_book(JudgementBook* book);
  // Judges the selected lines (the current one when none is selected) and
  // moves to the line after the last of them; nullopt takes the judgement
  // back. Keys 1, 2, 3 and 0 and the lines' context menu come here.
  void judge_selected(std::optional<Judgement> judgement);
  // The selected lines as tab-separated text to the clipboard.
  void copy_selection();

  bool order_pending() const { return order_pending_; }
  bool copy_pending() const { return copies_running_ > 0; }

  QLabel* conc_heading_var = nullptr;  // whose lines: "NEG in a.txt · 32,740 lines"
  QLabel* conc_count_var = nullptr;    // the lines shown: "113 of 32,740 lines"
  QComboBox* conc_sort_var = nullptr;   // the first key
  QComboBox* conc_sort2_var = nullptr;  // then by
  QComboBox* conc_sort3_var = nullptr;  // then by
  QLineEdit* conc_filter_var = nullptr;
  QComboBox* conc_filter_kind_var = nullptr;  // text, whole word or expression
  QComboBox* conc_judgement_var = nullptr;    // any line, or those judged so, or those not judged
  QTableView* conc_tree = nullptr;  // a table, not a tree: a million rows lay out at no cost

 signals:
  void save_requested();
  // A double-click, Enter or the menu on a line: show it in its file. line
  // is the cell's index of the line.
  void show_in_file_requested(quint32 line);
  // A line was judged, or a judgement taken back.
  void judgements_changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* create_heading();
  QWidget* create_controls();
  void create_table();
  void request_order();
  void show_order(std::shared_ptr<const std::vector<std::uint32_t>> order,
                  std::shared_ptr<const ConcordanceFilter> filter);
  void fit_node_column();
  void update_count();
  void select_pending_line();
  void show_menu(const QPoint& viewport_position);
  void request_show_in_file(int row);

  UserDialogs& dialogs_;
  ConcordanceModel* model_ = nullptr;
  JudgementBook* book_ = nullptr;
  QHBoxLayout* judgement_row_layout_ = nullptr;  // the heading's row
  QTimer* filter_delay_ = nullptr;
  int node_fitted_width_ = 100;  // NODE's width as last fitted to the matches shown
  bool order_pending_ = false;
  std::optional<std::uint32_t> pending_line_;  // to select once the order is shown
  QString filter_problem_;  // why the filter typed cannot be applied, or empty
  std::shared_ptr<const ConcordanceFilter> highlight_;  // the word the lines were picked by, or null
  int copies_running_ = 0;
  std::shared_ptr<QtNoticePoster> poster_;
  // Bumped by every new sort, filter or cell; an older job sees it and stops.
  std::shared_ptr<std::atomic<std::uint64_t>> generation_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  // Last: destroyed first, so that its thread is joined while the rest of
  // the tab still stands.
  std::unique_ptr<SerialRunner> jobs_ = std::make_unique<SerialRunner>();
};

}  // namespace quorvel
