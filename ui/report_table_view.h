// A table view over its own ReportTableModel: whole rows selected, a click
// on a heading sorts, Ctrl+C copies the selected rows with the headings.
// GUI thread only.
#pragma once

#include <QTableView>

#include "ui/report_table_model.h"

namespace quorvel {

class ReportTableView final : public QTableView {
  Q_OBJECT

 public:
  explicit ReportTableView(QWidget* parent = nullptr);

  ReportTableModel& report_model() { return *model_; }

  // The selected rows' table rows, in view order.
  std::vector<std::size_t> selected_table_rows() const;

  // Puts the headings and the selected rows on the clipboard.
  void copy_selection();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::vector<int> selected_view_rows() const;

  ReportTableModel* model_;
};

}  // namespace quorvel
