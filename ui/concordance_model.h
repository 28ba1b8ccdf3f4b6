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
#include "core/model/judged_lines.h"
#include "export/concordance_export.h"

namespace quorvel {

class JudgementBook;

class ConcordanceModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { file_column, left_column, node_column, right_column, judgement_column, column_count };
  using Order = std::shared_ptr<const std::vector<std::uint32_t>>;
  // Where the filter matched in a cell's text: a list of QPoint(start,
  // length) in UTF-16 units, for the LEFT, NODE and RIGHT columns.
  static constexpr int highlight_role = Qt::UserRole + 1;

  using QAbstractTableModel::QAbstractTableModel;

  // Replaces the lines, in stored order; the columns never change, so
  // neither do their widths.
  void show_cell(ConcordanceCell cell);
  void clear() { show_cell(ConcordanceCell()); }

  // Shows the cell's lines at order's indices, in that order (nullptr: all,
  // stored order), and where filter matched in them (nullptr: nowhere).
  void show_order(Order order, std::shared_ptr<const ConcordanceFilter> filter = nullptr);

  // The judgements to show (null: none) and the label of the lines, which
  // names their matches. book must outlive the model or be replaced first.
  void set_judgements(const JudgementBook* book, std::string label);
  const std::string& label() const { return label_; }
  // The match the line shown at row stands for.
  MatchKey match_at(int row) const;
  // The judgements changed: every row's judgement and colour are drawn anew.
  void judgements_changed();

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
  struct CutLine {
    int row = -1;
    ConcordanceLine line;
    std::optional<std::vector<MatchSpan>> matches;  // of the filter, in LEFT + NODE + RIGHT, once asked
  };
  const CutLine& cut(int row) const;
  QVariant highlights(int row, int column) const;
  void replace_rows(ConcordanceCell cell, Order order);

  ConcordanceCell cell_;
  Order order_;
  const JudgementBook* book_ = nullptr;
  std::string label_;
  std::shared_ptr<const ConcordanceFilter> filter_;
  // A view asks for a row's four columns one after the other; cut it once.
  mutable CutLine last_line_;
};

// The concordance table. Qt's type-ahead search walks every row on the GUI
// thread (seconds over a million lines); the filter box does that job here.
class ConcordanceView final : public QTableView {
  Q_OBJECT

 public:
  using QTableView::QTableView;
  void keyboardSearch(const QString&) override {}
};

// Draws a context or the node with the filter's matches marked. elide says
// which end gives way when the text is too long: the left context elides
// on the left, so that its end, next to the match, stays visible.
class HighlightDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  HighlightDelegate(Qt::TextElideMode elide, QObject* parent) : QStyledItemDelegate(parent), elide_(elide) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  Qt::TextElideMode elide_;
};

}  // namespace quorvel
