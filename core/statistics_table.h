// The statistics table's content: what update_results_table shows.
//
// Rows follow the pattern set loaded now; columns and values follow the last
// search, so a label that search did not cover shows 0 everywhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/analysis_state.h"
#include "core/display_values.h"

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

// nullopt when there are no results: the table then only loses its rows and
// keeps the columns it had.
std::optional<StatisticsTable> build_statistics_table(const AnalysisState& state);

}  // namespace quorvel
