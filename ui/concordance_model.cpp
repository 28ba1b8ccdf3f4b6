#include "ui/concordance_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace quorvel {

namespace {

QString to_qstring(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QFont node_font() {
  QFont font;
  font.setBold(true);
  return font;
}

}  // namespace

void ConcordanceModel::show_cell(ConcordanceCell cell) { replace_rows(std::move(cell), nullptr); }

void ConcordanceModel::show_order(Order order) {
  const std::size_t rows = order ? order->size() : cell_.size();
  if (rows == static_cast<std::size_t>(rowCount())) {
    // The same lines in another order: one relayout rather than removing
    // and inserting a million rows.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    order_ = std::move(order);
    last_line_.reset();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return;
  }
  ConcordanceCell cell = cell_;
  replace_rows(std::move(cell), std::move(order));
}

void ConcordanceModel::replace_rows(ConcordanceCell cell, Order order) {
  // Rows are removed and inserted rather than the model reset, because a
  // reset would also throw away the column widths.
  if (rowCount() > 0) {
    beginRemoveRows({}, 0, rowCount() - 1);
    cell_ = ConcordanceCell();
    order_.reset();
    last_line_.reset();
    endRemoveRows();
  }
  const std::size_t rows = order ? order->size() : cell.size();
  cell_ = std::move(cell);
  if (rows == 0) {
    order_ = std::move(order);
    return;
  }
  beginInsertRows({}, 0, static_cast<int>(rows) - 1);
  order_ = std::move(order);
  last_line_.reset();
  endInsertRows();
}

std::uint32_t ConcordanceModel::line_index(int row) const {
  return order_ ? (*order_)[static_cast<std::size_t>(row)] : static_cast<std::uint32_t>(row);
}

ConcordanceLines ConcordanceModel::shown_lines() const {
  // Copies share the text and spans, so the lines can be cut on any thread.
  return {static_cast<std::size_t>(rowCount()),
          [cell = cell_, order = order_](std::size_t i) { return cell.line(order ? (*order)[i] : i); }};
}

int ConcordanceModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // open_concordance refuses cells of more than kMaxConcordanceLines.
  return static_cast<int>(order_ ? order_->size() : cell_.size());
}

int ConcordanceModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : column_count;
}

const ConcordanceLine& ConcordanceModel::line(int row) const {
  if (!last_line_ || last_line_->first != row) {
    last_line_.emplace(row, cell_.line(line_index(row)));
  }
  return last_line_->second;
}

QVariant ConcordanceModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return to_qstring(line(index.row()).fields()[static_cast<std::size_t>(column)]);
    case Qt::TextAlignmentRole:
      // Right-aligned left contexts end where every match begins.
      return QVariant::fromValue(Qt::AlignVCenter |
                                 (column == left_column ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::FontRole:
      if (column == node_column) return node_font();
      return {};
    case Qt::ForegroundRole:
      if (column == node_column) return QBrush(QColor(0x1a, 0x4f, 0xa0));
      return {};
    default:
      return {};
  }
}

QVariant ConcordanceModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= column_count) return {};
  return to_qstring(kConcordanceHeadings[static_cast<std::size_t>(section)]);
}

void ElideLeftDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  option->textElideMode = Qt::ElideLeft;
}

}  // namespace quorvel
