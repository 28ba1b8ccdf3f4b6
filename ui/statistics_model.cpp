/*
 * Serves table_ to Qt's views without moving its rows: a sort only rewrites row_order_, and
 * table_row() maps a view row to a table row through it. Column 0 holds the labels, and column c
 * from 1 up is a file whose number is at values[c - 1]. Changes are bracketed by Qt's begin/end
 * calls or layout signals, which the views need to stay in step.
 */
#include "ui/statistics_model.h"

#include <utility>

#include "frontend/window_texts.h"

namespace quorvel {

void StatisticsModel::show_table(StatisticsTable table, std::unordered_map<std::string, std::uint64_t> words) {
  beginResetModel();
  table_ = std::move(table);
  words_ = std::move(words);
  // The old order may name rows the new table lacks. A caller that wants the rows sorted must call
  // sort() again.
  row_order_.clear();
  endResetModel();
}

void StatisticsModel::remove_rows() {
  // Qt needs a last row no smaller than the first, and an empty table would give 0 to -1. A row
  // removal, unlike a reset, leaves the views' columns alone.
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

// Compares positions, so a sort that happens to change nothing still counts: {0, 1, 2} is pattern
// order, {0, 2, 1} fails at row 1. An empty order passes.
bool StatisticsModel::in_pattern_order() const {
  for (std::size_t row = 0; row < row_order_.size(); ++row) {
    if (row_order_[row] != row) return false;
  }
  return true;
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
  const std::string& heading = table_.columns[static_cast<std::size_t>(section)];
  if (role == Qt::DisplayRole) return QString::fromStdString(heading);
  // The tooltip gives a long file name in full where the 120-pixel heading
  // cuts it short, and the words that ratios and tf-idf divide by; over
  // the labels, the corpus's.
  if (section == 0) {
    // Starts at column 1, past the label heading. Files of 120 and 80 words give 2 files and 200
    // words; a file missing from words_ still counts as a file but adds no words.
    std::uint64_t total = 0;
    for (std::size_t column = 1; column < table_.columns.size(); ++column) {
      const auto found = words_.find(table_.columns[column]);
      if (found != words_.end()) total += found->second;
    }
    return QString::fromStdString(corpus_words_text(table_.columns.size() - 1, total));
  }
  const auto found = words_.find(heading);
  return QString::fromStdString(found == words_.end() ? heading : file_words_text(heading, found->second));
}

}  // namespace quorvel
