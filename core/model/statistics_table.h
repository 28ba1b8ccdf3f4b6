// The statistics table's content: what update_results_table shows.
//
// Rows follow the pattern set loaded now; columns and values follow the last
// search, so a label that search did not cover shows 0 everywhere. Plain
// functions of plain data: safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/model/display_values.h"

namespace quorvel {

inline constexpr const char* kPatternColumn = "PATTERN";

struct StatisticsRow {
  std::string label;
  std::vector<DisplayValue> values;  // one per file column
};

struct StatisticsTable {
  std::vector<std::string> columns;  // "PATTERN", then the file names
  std::vector<StatisticsRow> rows;
};

// Rows are labels (the pattern set loaded now), columns the files of
// snapshot, values in mode; a label the search did not cover shows 0.
// nullopt when the snapshot has no files: the table then only loses its rows
// and keeps the columns it had.
std::optional<StatisticsTable> build_statistics_table(const SearchSnapshot& snapshot,
                                                      const std::vector<std::string>& labels, DisplayMode mode);

// The rows in the order a click on a heading asks for: by label (column 0,
// root collation ignoring case) or by a file's values (column >= 1, by
// value, whole and fraction alike); ties keep the pattern set's order.
enum class SortDirection { ascending, descending };
std::vector<std::size_t> statistics_row_order(const StatisticsTable& table, std::size_t column,
                                              SortDirection direction);

// Cells of the table as tab-separated text for the clipboard: the headings
// of columns, then for each of rows (indices into table.rows, in the order
// given) its cells in those columns, in their text forms. The label column
// leads whether among columns or not: numbers pasted without their labels
// and files say nothing.
std::string statistics_copy_text(const StatisticsTable& table, const std::vector<std::size_t>& rows,
                                 const std::vector<std::size_t>& columns);

}  // namespace quorvel
