// The Precision tab: per label (or label and group, label and file) the
// judged lines, correct, wrong and unsure, the precision with its Wilson 95 %
// interval and the counts corrected by it, which are estimates and say so.
// Shows what the window gives it. GUI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include "core/model/precision.h"
#include "ui/report_table_view.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace quorvel {

class PrecisionTab final : public QWidget {
  Q_OBJECT

 public:
  explicit PrecisionTab(QWidget* parent = nullptr);

  PrecisionBreakdown breakdown() const;
  // The table, and a word on judgements that were not counted (empty: none).
  void show_table(ReportTable table, const QString& uncounted);

  QComboBox* breakdown_var = nullptr;
  QLabel* uncounted_var = nullptr;
  ReportTableView* table = nullptr;
  QPushButton* save_button = nullptr;

 signals:
  void breakdown_chosen();
  void save_requested();
};

}  // namespace quorvel
