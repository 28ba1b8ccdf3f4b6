/*
 * Presents a table through a permutation of its rows: table_ keeps its own order, and row_order_
 * maps each view row to a table row. Sorting reduces each cell of one column to a SortKey, orders
 * the row numbers by those keys and leaves the cells where they are. Whatever reads a cell or a
 * mark must therefore go through table_row() first. The chosen column and direction outlive the
 * table, so a replacement is shown sorted the same way.
 */
#include "ui/report_table_model.h"

#include <QFont>
#include <algorithm>
#include <charconv>
#include <numeric>
#include <optional>
#include <string_view>
#include <system_error>
#include <variant>

#include "core/model/concordance.h"

namespace quorvel {

namespace {

// What a cell sorts by. Numbers before texts only matters in a column that
// mixes them, which no table of ours does.
struct SortKey {
  bool empty = true;
  std::optional<double> number;
  std::string text;  // collation key

  bool operator<(const SortKey& other) const {
    // Texts decide only when the numbers are equal or both absent: "7 / 20" and "7 / 30" tie on 7
    // and go on to their collation keys. The empty flag is left to sorted_row_order(), which must
    // place such cells without regard to direction.
    if (number != other.number) {
      if (!number || !other.number) return number.has_value();
      return *number < *other.number;
    }
    return text < other.text;
  }
};

// The number a text starts with ("7" of "7 / 20"), if any.
std::optional<double> leading_number(std::string_view text) {
  double number = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
  if (parsed.ec != std::errc() || parsed.ptr == text.data()) return std::nullopt;
  return number;
}

SortKey sort_key(const ReportCell& cell) {
  if (std::holds_alternative<std::monostate>(cell)) return {};
  if (auto number = cell_number(cell)) return {false, number, {}};
  const std::string text = cell_text(cell);
  return {false, leading_number(text), collation_key(text)};
}

}  // namespace

// Sorts row numbers, not rows, with the keys worked out once beforehand instead of at every
// comparison. The column must exist in every row; it is not checked here.
std::vector<std::size_t> sorted_row_order(const ReportTable& table, int column, Qt::SortOrder order) {
  std::vector<SortKey> keys;
  keys.reserve(table.rows.size());
  for (const auto& row : table.rows) keys.push_back(sort_key(row[static_cast<std::size_t>(column)]));
  std::vector<std::size_t> row_order(table.rows.size());
  std::iota(row_order.begin(), row_order.end(), std::size_t{0});
  const bool descending = order == Qt::DescendingOrder;
  std::stable_sort(row_order.begin(), row_order.end(), [&](std::size_t a, std::size_t b) {
    if (keys[a].empty != keys[b].empty) return keys[b].empty;  // empty cells last in either direction
    // Descending swaps the operands instead of reversing the result, so equal rows keep the
    // table's order both ways. Cells 3, empty, 5 give the order 0, 2, 1 ascending and 2, 0, 1
    // descending.
    return descending ? keys[b] < keys[a] : keys[a] < keys[b];
  });
  return row_order;
}

void ReportTableModel::show_table(ReportTable table, std::vector<bool> marked) {
  beginResetModel();
  table_ = std::move(table);
  marked_ = std::move(marked);
  // The old permutation indexes the old rows and could point past the end of the new table, so it
  // goes before the reset ends and views read again.
  row_order_.clear();
  endResetModel();
  if (sorted_column_ >= 0) sort(sorted_column_, sort_order_);
}

void ReportTableModel::sort(int column, Qt::SortOrder order) {
  // A remembered column that the new table no longer has becomes -1, which means the table's
  // order.
  sorted_column_ = column < columnCount() ? column : -1;
  sort_order_ = order;
  emit layoutAboutToBeChanged();
  if (sorted_column_ < 0) {
    row_order_.clear();
  } else {
    row_order_ = sorted_row_order(table_, sorted_column_, order);
  }
  emit layoutChanged();
}

std::string ReportTableModel::copy_text(const std::vector<int>& rows) const {
  std::string out;
  std::vector<std::string_view> fields(table_.headings.begin(), table_.headings.end());
  append_clipboard_line(out, fields);
  for (const int row : rows) {
    std::vector<std::string> texts;
    for (const ReportCell& cell : table_.rows[table_row(row)]) texts.push_back(cell_text(cell));
    // The views are taken only once texts is complete, because a growing vector moves its strings
    // and would leave earlier views dangling.
    append_clipboard_line(out, std::vector<std::string_view>(texts.begin(), texts.end()));
  }
  return out;
}

int ReportTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.rows.size());
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.headings.size());
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const std::size_t row = table_row(index.row());
  const ReportCell& cell = table_.rows[row][static_cast<std::size_t>(index.column())];
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(cell_text(cell));
    case Qt::TextAlignmentRole:
      return static_cast<int>(std::holds_alternative<std::string>(cell) ? Qt::AlignLeft | Qt::AlignVCenter
                                                                        : Qt::AlignRight | Qt::AlignVCenter);
    case Qt::FontRole:
      // Marks are indexed by table row, so bold follows a row through sorting. The size check lets
      // marked_ be empty or shorter than the table.
      if (row < marked_.size() && marked_[row]) {
        QFont font;
        font.setBold(true);
        return font;
      }
      return {};
    default:
      return {};
  }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) return {};
  return QString::fromStdString(table_.headings[static_cast<std::size_t>(section)]);
}

}  // namespace quorvel
