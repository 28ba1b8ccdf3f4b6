/*
 * Turns one cell's concordance lines into table rows and paints the filter's matches over them. A
 * view's row is first mapped through the current order to a line of the cell, and that line is
 * then cut on demand and kept for the row's other columns. Judgements are not cached: they are
 * looked up in the book whenever a row's colour or judgement is asked for. The delegate asks the
 * model for match ranges and draws the text itself only when there are some. Whatever changes the
 * cell, order or filter must also drop the cached line, which is keyed by row number alone.
 */
#include "ui/concordance_model.h"

#include <QBrush>
#include <QColor>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPoint>
#include <QTextLayout>
#include <algorithm>
#include <climits>

#include "core/base/text.h"
#include "ui/judgement_book.h"

namespace quorvel {

namespace {

QString to_qstring(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Light enough for the text to read over, apart enough to tell at a glance.
QColor judgement_colour(Judgement judgement) {
  switch (judgement) {
    case Judgement::correct:
      return QColor(0xd4, 0xf0, 0xd4);
    case Judgement::wrong:
      return QColor(0xf6, 0xd0, 0xd0);
    case Judgement::unsure:
      return QColor(0xf8, 0xec, 0xc0);
  }
  return {};
}

// ConcordanceTab::fit_node_column measures the matches in bold too; a change of weight here needs
// the same there, or the fitted width no longer suits the text.
QFont node_font() {
  QFont font;
  font.setBold(true);
  return font;
}

}  // namespace

void ConcordanceModel::show_cell(ConcordanceCell cell) {
  filter_.reset();
  replace_rows(std::move(cell), nullptr);
}

void ConcordanceModel::show_order(Order order, std::shared_ptr<const ConcordanceFilter> filter) {
  filter_ = std::move(filter);
  // An order that is present but empty means that no line is shown, while a null one means all of
  // them.
  const std::size_t rows = order ? order->size() : cell_.size();
  if (rows == static_cast<std::size_t>(rowCount())) {
    // The same lines in another order: one relayout rather than removing
    // and inserting a million rows.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    order_ = std::move(order);
    // Row numbers survive the relayout but stand for other lines now, and the cached matches
    // belong to the previous filter.
    last_line_ = {};
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return;
  }
  // replace_rows empties cell_ before it stores the new one, so the same cell goes in as a copy.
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
    last_line_ = {};
    endRemoveRows();
  }
  const std::size_t rows = order ? order->size() : cell.size();
  cell_ = std::move(cell);
  if (rows == 0) {
    // The order is kept even with no rows to insert: with an empty order over a cell of 500 lines,
    // dropping it would make rowCount report 500.
    order_ = std::move(order);
    return;
  }
  beginInsertRows({}, 0, static_cast<int>(rows) - 1);
  order_ = std::move(order);
  last_line_ = {};
  endInsertRows();
}

void ConcordanceModel::set_judgements(const JudgementBook* book, std::string label) {
  book_ = book;
  label_ = std::move(label);
  // Comes after both assignments, since the redraw looks judgements up by book and label.
  judgements_changed();
}

// Goes by the cell's line rather than the view's row, so a judgement stays with its match under
// any sort or filter.
MatchKey ConcordanceModel::match_at(int row) const { return line_match(cell_, line_index(row), label_); }

void ConcordanceModel::judgements_changed() {
  if (rowCount() == 0) return;
  // Spans all columns, not just the judgement's, because the background colours the whole row.
  emit dataChanged(index(0, 0), index(rowCount() - 1, column_count - 1),
                   {Qt::DisplayRole, Qt::BackgroundRole, Qt::ToolTipRole});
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

const ConcordanceModel::CutLine& ConcordanceModel::cut(int row) const {
  // An empty cache has row -1, which no valid row equals, so it is cut anew. The reference
  // returned is to the one cached line and changes with the next call for another row.
  if (last_line_.row != row) last_line_ = {row, cell_.line(line_index(row)), std::nullopt};
  return last_line_;
}

QVariant ConcordanceModel::highlights(int row, int column) const {
  if (!filter_ || filter_->keeps_all() || column == file_column) return {};
  const CutLine& line = cut(row);
  if (!line.matches) {
    // Matched over the three parts joined, so a match may run across a column's edge; line refers
    // to last_line_, so the result is visible through it below.
    last_line_.matches = filter_->matches(line.line.left + line.line.node + line.line.right);
  }
  // The column's share of LEFT + NODE + RIGHT, in code points.
  const auto left = static_cast<std::uint32_t>(count_code_points(line.line.left));
  const auto node = static_cast<std::uint32_t>(count_code_points(line.line.node));
  // With 4 code points on the left and 3 in the node, NODE covers 4 to 7. A match from 2 to 6 then
  // marks 2 to 4 in LEFT and the first two characters of NODE.
  const std::uint32_t begin = column == left_column ? 0 : column == node_column ? left : left + node;
  const std::uint32_t end = column == left_column ? left : column == node_column ? left + node : UINT32_MAX;
  const QString text = to_qstring(line.line.fields()[static_cast<std::size_t>(column)]);
  // Code points to UTF-16 units of text.
  const auto utf16_offset = [&](std::uint32_t code_points) {
    qsizetype at = 0;
    // A character outside the BMP takes two UTF-16 units, so code point 1 after such a character
    // lies at offset 2.
    for (std::uint32_t n = 0; n < code_points && at < text.size(); ++n) at += text.at(at).isHighSurrogate() ? 2 : 1;
    return static_cast<int>(at);
  };
  QVariantList ranges;
  for (const MatchSpan& match : *line.matches) {
    const std::uint32_t from = std::max(match.start, begin);
    const std::uint32_t to = std::min(match.end, end);
    // The match lies wholly in another column, or is empty.
    if (from >= to) continue;
    const int start = utf16_offset(from - begin);
    ranges << QPoint(start, utf16_offset(to - begin) - start);
  }
  return ranges;
}

QVariant ConcordanceModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int column = index.column();
  if (column == judgement_column || role == Qt::BackgroundRole) {
    const std::optional<Judgement> judged = book_ ? book_->find(match_at(index.row())) : std::nullopt;
    if (role == Qt::BackgroundRole) return judged ? QVariant(QBrush(judgement_colour(*judged))) : QVariant();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
      return judged ? to_qstring(judgement_word(*judged)) : QVariant();
    }
    // The judgement column goes no further, so the fields below are indexed only by the four text
    // columns.
    if (column == judgement_column) return {};
  }
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return to_qstring(cut(index.row()).line.fields()[static_cast<std::size_t>(column)]);
    case highlight_role:
      return highlights(index.row(), column);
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
  if (section == judgement_column) return QStringLiteral("JUDGEMENT");
  return to_qstring(kConcordanceHeadings[static_cast<std::size_t>(section)]);
}

void HighlightDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // The base class's paint calls this too, so rows without matches elide on the same side as those
  // drawn by hand.
  option->textElideMode = elide_;
}

void HighlightDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QVariantList ranges = index.data(ConcordanceModel::highlight_role).toList();
  if (ranges.isEmpty()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  const QString text = item.text;
  // With its text emptied, the style draws everything else of the item, and the marked text goes
  // on top once.
  item.text.clear();
  const QWidget* widget = item.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);  // background, selection, focus

  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).adjusted(margin, 0, -margin, 0);
  // Elided as the plain delegate would; the marks move with the text kept.
  const QFontMetrics metrics(item.font);
  QString shown = text;
  int shift = 0;  // shown index = text index - shift
  if (metrics.horizontalAdvance(text) > area.width()) {
    shown = metrics.elidedText(text, elide_, area.width());
    // "…" and the tail: the ellipsis stands in for the text cut off.
    if (elide_ == Qt::ElideLeft) shift = static_cast<int>(text.size() - shown.size());
  }
  QList<QTextLayout::FormatRange> formats;
  for (const QVariant& range : ranges) {
    const QPoint at = range.toPoint();
    // Keeps the ellipsis unmarked at either end. With a shift of 79, a match from 70 to 85 is
    // marked from 1 to 6, while one that ends by 80 is hidden and skipped.
    const int start = std::max(at.x() - shift, elide_ == Qt::ElideLeft && shift > 0 ? 1 : 0);
    const int end = std::min(at.x() + at.y() - shift, static_cast<int>(shown.size()) - (elide_ == Qt::ElideRight && shown.size() < text.size() ? 1 : 0));
    if (start >= end) continue;
    QTextLayout::FormatRange format;
    format.start = start;
    format.length = end - start;
    format.format.setBackground(QColor(0xff, 0xe0, 0x66));
    format.format.setForeground(QColor(0x20, 0x20, 0x20));
    formats << format;
  }
  QTextLayout layout(shown, item.font);
  layout.setFormats(formats);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // The spare pixel keeps rounding from breaking the line, as only this first line is drawn.
  line.setLineWidth(metrics.horizontalAdvance(shown) + 1);
  layout.endLayout();
  const bool selected = item.state & QStyle::State_Selected;
  painter->save();
  painter->setPen(item.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText : QPalette::Text));
  const qreal x = (item.displayAlignment & Qt::AlignRight) ? area.right() - line.naturalTextWidth() : area.left();
  const qreal y = area.top() + (area.height() - line.height()) / 2;
  layout.draw(painter, QPointF(x, y));
  painter->restore();
}

}  // namespace quorvel
