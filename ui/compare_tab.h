// The Compare tab: the selected files in groups (by a metadata column, or
// by folder when no metadata file is loaded), group A against group B (or
// all other files) for every label of the last search, with a mark per
// test, rates per 1,000 or per million words and, once matches are judged,
// the counts corrected by their precision; and a chart of the selected
// labels' rates (the groups' pooled rates, or each file's). The window
// hands in the metadata, the selection, the counts and the precision; the
// tab recomputes whenever a choice changes. GUI thread only.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "core/model/comparison_table.h"
#include "core/model/file_metadata.h"
#include "core/model/precision.h"
#include "core/search/analysis_state.h"
#include "ui/group_chart.h"
#include "ui/report_table_view.h"

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

namespace quorvel {

class CompareTab final : public QWidget {
  Q_OBJECT

 public:
  explicit CompareTab(QWidget* parent = nullptr);

  // The metadata file in use (nullopt: none, group by folder) and its name
  // for the tab's caption.
  void set_metadata(std::optional<FileMetadata> metadata, const QString& file_name);
  const std::optional<FileMetadata>& metadata() const { return metadata_; }

  // The selected corpus files (name -> path), which the groups divide.
  void set_selection(const OrderedMap<std::string, std::string>& files);

  // The counts of the search the statistics table shows (null: none), and
  // its rows' labels.
  void set_counts(std::shared_ptr<const SearchSnapshot> counts, std::vector<std::string> labels);

  // Texts the window adds to the tab's notices (the metadata dropped).
  void set_extra_notice(const QString& notice);

  // The precision of the labels (precision_rows by label) from the loaded
  // judgements; the table then shows each group's count corrected by it,
  // as an estimate with its interval. Empty rows: no judgements, no columns.
  void set_precision(std::vector<PrecisionRow> rows);

  const ReportTable& table() const { return view->report_model().table(); }

  // The context menu's entries for a row of the table (as the table holds
  // it, unsorted): "Sample lines of LABEL in GROUP…" for each group that
  // has files.
  void add_sample_actions(QMenu& menu, std::size_t table_row);
  const LabelComparisons& comparisons() const { return comparisons_; }
  // Group A's and group B's files as chosen (none when they cannot be
  // compared), which the Keywords tab shares.
  const ComparedGroups& chosen_groups() const { return compared_; }

  QLabel* source_var = nullptr;  // which metadata file, or "folders"
  QComboBox* group_by_var = nullptr;
  QComboBox* group_a_var = nullptr;
  QComboBox* group_b_var = nullptr;
  QComboBox* rates_var = nullptr;       // per 1,000 or per million words
  QComboBox* chart_kind_var = nullptr;  // the groups' rates, or each file's
  QComboBox* axis_var = nullptr;        // linear or logarithmic, for each file's rates
  QLabel* notices_var = nullptr;
  ReportTableView* view = nullptr;
  GroupChart* chart = nullptr;
  QPushButton* save_table_button = nullptr;
  QPushButton* save_chart_button = nullptr;

 signals:
  void save_table_requested();
  void save_chart_requested();
  void groups_changed();
  // "Sample lines of LABEL in GROUP…" in the table's context menu: the
  // label and the files of the group, by name, for the window's sampling.
  void sample_requested(const QString& label, const QStringList& group_files);

 private:
  void fill_group_by();
  void regroup();
  void compare();
  void update_chart();
  void update_notices();
  void show_context_menu(const QPoint& position);
  RateScale rate_scale() const;

  std::optional<FileMetadata> metadata_;
  QString metadata_name_;
  OrderedMap<std::string, std::string> selection_;
  std::shared_ptr<const SearchSnapshot> counts_;
  std::vector<std::string> labels_;
  FileGrouping grouping_;
  QString grouping_failure_;
  QString comparison_refusal_;  // group A and B are the same group
  QString extra_notice_;
  LabelComparisons comparisons_;
  ComparedGroups compared_;
  std::vector<PrecisionRow> precision_;
  std::optional<QString> chosen_group_by_;  // the user's last picks
  std::optional<QString> chosen_a_;
  std::optional<QString> chosen_b_;
  bool filling_ = false;  // while the tab fills its own drop-downs, their signals mean nothing
};

}  // namespace quorvel
