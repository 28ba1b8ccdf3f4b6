/*
 * Builds the table of one row per label and one column per searched file, orders its rows and
 * copies chosen cells as text. The functions share one layout: column 0 is the label, and column c
 * from 1 up is values[c - 1]. Sorting returns row indices and leaves the table as it is; those
 * indices can be passed on to statistics_copy_text.
 */
#include "core/model/statistics_table.h"

#include <algorithm>
#include <numeric>

#include "core/model/concordance.h"

namespace quorvel {

std::optional<StatisticsTable> build_statistics_table(const SearchSnapshot& snapshot,
                                                      const std::vector<std::string>& labels, DisplayMode mode) {
  if (snapshot.empty()) return std::nullopt;

  StatisticsTable table;
  table.columns.reserve(snapshot.files().size() + 1);
  table.columns.emplace_back(kPatternColumn);
  for (const auto& file : snapshot.files()) table.columns.push_back(file->file_name);

  const DisplayData data = calculate_display_values(snapshot, labels, mode);
  table.rows.reserve(labels.size());
  for (const std::string& label : labels) {
    StatisticsRow row{label, {}};
    row.values.reserve(data.size());
    // Values are placed by position alone, so data must list the files in the order the headings
    // were taken from the snapshot.
    for (const auto& [file_name, values] : data) {
      const DisplayValue* value = values.find(label);
      row.values.push_back(value != nullptr ? *value : DisplayValue::whole(0));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

namespace {

std::string cell_text(const StatisticsTable& table, std::size_t row, std::size_t column) {
  const StatisticsRow& cells = table.rows[row];
  return column == 0 ? cells.label : cells.values[column - 1].text();
}

}  // namespace

std::vector<std::size_t> statistics_row_order(const StatisticsTable& table, std::size_t column,
                                              SortDirection direction) {
  std::vector<std::size_t> order(table.rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // A column the table does not have leaves the rows in their own order.
  if (column >= table.columns.size()) return order;
  const bool ascending = direction == SortDirection::ascending;
  if (column == 0) {
    std::vector<std::string> keys;
    keys.reserve(table.rows.size());
    // Each key is made once per row here, not again in each comparison.
    for (const StatisticsRow& row : table.rows) keys.push_back(collation_key(row.label));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      // Descending swaps the operands instead of negating the result: equal keys must compare
      // false both ways, or the sort's ordering rule breaks and ties lose their order.
      return ascending ? keys[a] < keys[b] : keys[b] < keys[a];
    });
  } else {
    const auto value = [&](std::size_t row) { return table.rows[row].values[column - 1].fraction_value(); };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return ascending ? value(a) < value(b) : value(b) < value(a);
    });
  }
  return order;
}

std::string statistics_copy_text(const StatisticsTable& table, const std::vector<std::size_t>& rows,
                                 const std::vector<std::size_t>& selected_columns) {
  std::vector<std::size_t> columns = selected_columns;
  // A selection of {2, 3} becomes {0, 2, 3}.
  if (std::find(columns.begin(), columns.end(), std::size_t{0}) == columns.end()) columns.insert(columns.begin(), 0);
  std::string text;
  std::vector<std::string> cells;
  std::vector<std::string_view> fields;
  const auto add_line = [&] {
    // The fields are views into cells, so cells may be cleared only after the line is appended.
    fields.assign(cells.begin(), cells.end());
    append_clipboard_line(text, fields);
    cells.clear();
  };
  for (const std::size_t column : columns) cells.push_back(table.columns[column]);
  add_line();
  for (const std::size_t row : rows) {
    for (const std::size_t column : columns) cells.push_back(cell_text(table, row, column));
    add_line();
  }
  return text;
}

}  // namespace quorvel
