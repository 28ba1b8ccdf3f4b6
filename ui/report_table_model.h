// A ReportTable (dispersion, comparison) as a sortable model: numbers sort
// by value, texts by the root collation ignoring case (a text that starts
// with a number, as a range "7 / 20" does, by that number first), and empty
// cells come last either way. Marked rows show in bold. GUI thread only.
#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "core/model/report_table.h"

namespace quorvel {

// The order of table's rows sorted by column as the model sorts them, for a
// table large enough to sort off the GUI thread. Safe on any thread.
std::vector<std::size_t> sorted_row_order(const ReportTable& table, int column, Qt::SortOrder order);

class ReportTableModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Replaces headings and rows, in the table's order; marked[i] shows row i
  // in bold (an empty marked marks none).
  void show_table(ReportTable table, std::vector<bool> marked = {});

  const ReportTable& table() const { return table_; }

  // column < 0 restores the table's order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // The table's row shown at row.
  std::size_t table_row(int row) const {
    return row_order_.empty() ? static_cast<std::size_t>(row) : row_order_[static_cast<std::size_t>(row)];
  }

  // The headings and the whole rows at rows (view rows, in the order given)
  // as tab-separated text.
  std::string copy_text(const std::vector<int>& rows) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  ReportTable table_;
  std::vector<bool> marked_;
  std::vector<std::size_t> row_order_;  // empty: the table's order
  int sorted_column_ = -1;
  Qt::SortOrder sort_order_ = Qt::AscendingOrder;
};

}  // namespace quorvel
