#include "ui/statistics_model.h"

#include <utility>

namespace quorvel {

void StatisticsModel::show_table(StatisticsTable table) {
  beginResetModel();
  table_ = std::move(table);
  row_order_.clear();
  endResetModel();
}

void StatisticsModel::remove_rows() {
  if (table_.rows.empty()) return;
  beginRemoveRows({}, 0, rowCount() - 1);
  table_.rows.clear();
  row_order_.clear();
  endRemoveRows();
}

void StatisticsModel::sort(int column, Qt::SortOrder order) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  if (column < 0 || column >= columnCount()) {
    row_order_.clear();
  } else {
    row_order_ = statistics_row_order(table_, static_cast<std::size_t>(column),
                                      order == Qt::AscendingOrder ? SortDirection::ascending
                                                                  : SortDirection::descending);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::string StatisticsModel::copy_text(const std::vector<int>& view_rows, const std::vector<int>& view_columns) const {
  std::vector<std::size_t> rows;
  for (const int row : view_rows) rows.push_back(table_row(row));
  std::vector<std::size_t> columns(view_columns.begin(), view_columns.end());
  return statistics_copy_text(table_, rows, columns);
}

int StatisticsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.rows.size());
}

int StatisticsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.columns.size());
}

QVariant StatisticsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const StatisticsRow& row = table_.rows[table_row(index.row())];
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
  if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  if (section < 0 || section >= columnCount()) return {};
  // The tooltip gives a long file name in full where the 120-pixel heading
  // cuts it short.
  return QString::fromStdString(table_.columns[static_cast<std::size_t>(section)]);
}

}  // namespace quorvel
