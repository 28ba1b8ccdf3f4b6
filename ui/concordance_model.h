// The concordance lines of one statistics cell as a model. A cell may hold a
// million matches, so no line is built until a view shows its row; the cell
// itself shares the text and spans it cuts them from. A sort or a filter is
// an order of the cell's lines, computed elsewhere (off the GUI thread) and
// handed in whole. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include "core/model/concordance.h"
#include "export/concordance_export.h"

namespace quorvel {

class ConcordanceModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { file_column, left_column, node_column, right_column, column_count };
  using Order = std::shared_ptr<const std::vector<std::uint32_t>>;

  using QAbstractTableModel::QAbstractTableModel;

  // Replaces the lines, in stored order; the columns never change, so
  // neither do their widths.
  void show_cell(ConcordanceCell cell);
  void clear() { show_cell(ConcordanceCell()); }

  // Shows the cell's lines at order's indices, in that order (nullptr: all,
  // stored order).
  void show_order(Order order);

  // The cell on screen, whatever the order.
  const ConcordanceCell& cell() const { return cell_; }
  // The order shown (nullptr: all lines, stored order).
  const Order& order() const { return order_; }
  // The cell's index of the line shown at row.
  std::uint32_t line_index(int row) const;
  // The lines shown, in the order shown, for saving them.
  ConcordanceLines shown_lines() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const ConcordanceLine& line(int row) const;
  void replace_rows(ConcordanceCell cell, Order order);

  ConcordanceCell cell_;
  Order order_;
  // A view asks for a row's four columns one after the other; cut it once.
  mutable std::optional<std::pair<int, ConcordanceLine>> last_line_;
};

// The concordance table. Qt's type-ahead search walks every row on the GUI
// thread (seconds over a million lines); the filter box does that job here.
class ConcordanceView final : public QTableView {
  Q_OBJECT

 public:
  using QTableView::QTableView;
  void keyboardSearch(const QString&) override {}
};

// Elides on the left, so that the end of the left context, next to the
// match, is what stays visible.
class ElideLeftDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace quorvel
