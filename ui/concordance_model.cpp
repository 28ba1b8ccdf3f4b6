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

void ConcordanceModel::show_cell(ConcordanceCell cell) {
  // Rows are removed and inserted rather than the model reset, because a
  // reset would also throw away the column widths.
  if (!cell_.empty()) {
    beginRemoveRows({}, 0, rowCount() - 1);
    cell_ = ConcordanceCell();
    last_line_.reset();
    endRemoveRows();
  }
  if (cell.empty()) return;
  beginInsertRows({}, 0, static_cast<int>(cell.size()) - 1);
  cell_ = std::move(cell);
  last_line_.reset();
  endInsertRows();
}

int ConcordanceModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(cell_.size());
}

int ConcordanceModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : column_count;
}

const ConcordanceLine& ConcordanceModel::line(int row) const {
  if (!last_line_ || last_line_->first != row) {
    last_line_.emplace(row, cell_.line(static_cast<std::size_t>(row)));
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
