// The Statistics tab: the search's controls, the table of values per label
// and file, the progress bar, the notices and the notes. It owns how the
// table is shown, opened and copied; the commands its buttons ask for are
// the window's, reached through its signals. GUI thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "core/model/statistics_table.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QTreeView;

namespace quorvel {

class StatisticsModel;

class StatisticsTab final : public QWidget {
  Q_OBJECT

 public:
  explicit StatisticsTab(QWidget* parent);

  // Shows table with its rows in the order of the heading sorted last;
  // nullopt keeps the columns and removes the rows.
  // words (file name -> words) feeds the headings' tooltips.
  void show_table(std::optional<StatisticsTable> table, std::unordered_map<std::string, std::uint64_t> words = {});
  // The notices of the last search, or none (the line is then hidden).
  void show_notices(const std::vector<std::string>& notices);
  // The selected cells, with their rows' labels and columns' headings, to
  // the clipboard.
  void copy_selection() const;
  // Rows back in the pattern file's order, no heading sorted (as a third
  // click on a heading does).
  void restore_pattern_order();
  // Whether the rows stand in the pattern file's order, the order Save writes.
  bool in_pattern_order() const;

  QGroupBox* pattern_group = nullptr;  // a pattern file dropped here loads as one
  QCheckBox* case_var = nullptr;
  QComboBox* encoding_var = nullptr;
  QComboBox* display_var = nullptr;
  QCheckBox* transpose_var = nullptr;
  QTreeView* tree = nullptr;
  QProgressBar* progress = nullptr;
  QPushButton* stop_button = nullptr;
  QLabel* notices_var = nullptr;  // what the last search skipped or lost

 signals:
  void pattern_file_requested();
  void corpus_files_requested();
  void search_requested();
  void stop_requested();
  void save_requested();
  void display_chosen(const QString& mode);
  // A double-click or Enter on a cell of a file's column.
  void cell_opened(const std::string& file_name, const std::string& label);
  // Shift+Enter on a row, or its context menu: the label's lines in every file.
  void label_opened(const std::string& label);
  // The context menu's "Plot dispersion" on a row.
  void dispersion_requested(const QString& label);
  // The context menu's "Sample lines": of a cell (file named) or of a row
  // over every file (file empty).
  void sample_requested(const std::string& label, const std::string& file);
  // The context menu's "Collocates of" on a row.
  void collocates_requested(const QString& label);
  // The rows were sorted, or put back in the pattern file's order.
  void row_order_changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* create_control_row();
  QWidget* create_display_row();
  QWidget* create_notes();
  void create_table();
  void open(const QModelIndex& index);
  void open_label(const QModelIndex& index);
  void show_row_menu(const QPoint& viewport_position);
  void create_frozen_labels();
  void place_frozen_labels();

  StatisticsModel* model_ = nullptr;
  // The label column again, over the table's left edge, so that the labels
  // stay in view when the files scroll sideways.
  QTreeView* frozen_labels_ = nullptr;
};

}  // namespace quorvel
