// The concordance lines of one statistics cell as a model. A cell may hold a
// million matches, so no line is built until a view shows its row; the cell
// itself shares the text and spans it cuts them from.
#pragma once

#include <optional>
#include <utility>

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include "core/concordance.h"

namespace quorvel {

class ConcordanceModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { file_column, left_column, node_column, right_column, column_count };

  using QAbstractTableModel::QAbstractTableModel;

  // Replaces the lines; the columns never change, so neither do their widths.
  void show_cell(ConcordanceCell cell);
  void clear() { show_cell(ConcordanceCell()); }

  // The lines on screen, for saving them.
  const ConcordanceCell& cell() const { return cell_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const ConcordanceLine& line(int row) const;

  ConcordanceCell cell_;
  // A view asks for a row's four columns one after the other; cut it once.
  mutable std::optional<std::pair<int, ConcordanceLine>> last_line_;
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
