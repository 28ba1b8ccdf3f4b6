// The statistics table as a model over the core's StatisticsTable: cells are
// turned into text only when a view asks for them, so a 1,000 x 500 table
// refills at once.
#pragma once

#include <QAbstractTableModel>

#include "core/statistics_table.h"

namespace quorvel {

class StatisticsModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Replaces columns and rows; views forget their column widths.
  void show_table(StatisticsTable table);

  // Removes every row and keeps the columns and their headings.
  void remove_rows();

  const std::string& label(int row) const { return table_.rows[static_cast<std::size_t>(row)].label; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  StatisticsTable table_;
};

}  // namespace quorvel
