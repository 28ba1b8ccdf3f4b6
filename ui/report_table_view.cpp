/*
 * Shows a ReportTableModel as a read-only table whose selection is made of whole rows. Clicks on a
 * heading sort through the model, so a view row need not be the table row of the same number.
 * selected_view_rows gives positions on screen, for copying; selected_table_rows turns them into
 * rows of the table.
 */
#include "ui/report_table_view.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

namespace quorvel {

ReportTableView::ReportTableView(QWidget* parent) : QTableView(parent), model_(new ReportTableModel(this)) {
  setModel(model_);
  setShowGrid(false);
  setWordWrap(false);
  setAlternatingRowColors(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setSectionsMovable(false);
  // The table's own order until a heading is clicked.
  horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  // Turning this on sorts at once by the current indicator, so the -1 has to be set first.
  setSortingEnabled(true);
}

std::vector<int> ReportTableView::selected_view_rows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  // The selection model promises no order; sorted, the copied rows run from top to bottom.
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<std::size_t> ReportTableView::selected_table_rows() const {
  std::vector<std::size_t> rows;
  for (const int row : selected_view_rows()) rows.push_back(model_->table_row(row));
  return rows;
}

void ReportTableView::copy_selection() {
  const std::vector<int> rows = selected_view_rows();
  if (rows.empty()) return;
  QApplication::clipboard()->setText(QString::fromStdString(model_->copy_text(rows)));
}

void ReportTableView::keyPressEvent(QKeyEvent* event) {
  // Taken before the base class, whose own copy covers just the current cell.
  if (event->matches(QKeySequence::Copy)) {
    copy_selection();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

}  // namespace quorvel
