#include "ui/statistics_model.h"

#include <utility>

namespace quorvel {

void StatisticsModel::show_table(StatisticsTable table) {
  beginResetModel();
  table_ = std::move(table);
  endResetModel();
}

void StatisticsModel::remove_rows() {
  if (table_.rows.empty()) return;
  beginRemoveRows({}, 0, rowCount() - 1);
  table_.rows.clear();
  endRemoveRows();
}

int StatisticsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.rows.size());
}

int StatisticsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.columns.size());
}

QVariant StatisticsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const StatisticsRow& row = table_.rows[static_cast<std::size_t>(index.row())];
  const bool label_column = index.column() == 0;
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      if (label_column) return QString::fromStdString(row.label);
      return QString::fromStdString(row.values[static_cast<std::size_t>(index.column() - 1)].text());
    case Qt::TextAlignmentRole:
      // Numbers line up on their last digit.
      return QVariant::fromValue(Qt::AlignVCenter | (label_column ? Qt::AlignLeft : Qt::AlignRight));
    default:
      return {};
  }
}

QVariant StatisticsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= columnCount()) return {};
  return QString::fromStdString(table_.columns[static_cast<std::size_t>(section)]);
}

}  // namespace quorvel
