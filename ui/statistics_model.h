// The statistics table as a model over the core's StatisticsTable: cells are
// turned into text only when a view asks for them, so a 1,000 x 500 table
// refills at once. A click on a heading reorders the rows by the core's
// statistics_row_order. GUI thread only.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/model/statistics_table.h"

namespace quorvel {

class StatisticsModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Replaces columns and rows, in pattern order; views forget their column
  // widths. words (file name -> words) feeds the headings' tooltips.
  void show_table(StatisticsTable table, std::unordered_map<std::string, std::uint64_t> words = {});

  // Removes every row and keeps the columns and their headings.
  void remove_rows();

  // column < 0 restores the pattern set's order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  // Whether the rows stand in the pattern set's order, the order Save writes.
  bool in_pattern_order() const;

  const std::string& label(int row) const { return table_.rows[table_row(row)].label; }
  // The file a column shows (column >= 1).
  const std::string& file_name(int column) const { return table_.columns[static_cast<std::size_t>(column)]; }

  // The cells of rows and columns (as the view shows them, each in
  // ascending order), as clipboard text.
  std::string copy_text(const std::vector<int>& rows, const std::vector<int>& columns) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::size_t table_row(int row) const {
    return row_order_.empty() ? static_cast<std::size_t>(row) : row_order_[static_cast<std::size_t>(row)];
  }

  StatisticsTable table_;
  std::unordered_map<std::string, std::uint64_t> words_;
  std::vector<std::size_t> row_order_;  // empty: the pattern set's order
};

}  // namespace quorvel
