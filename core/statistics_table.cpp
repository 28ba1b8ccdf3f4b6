/*
 * Builds a grid from the loaded patterns and the last search: headings come straight from the
 * results, cells from the computed display values.
 */
#include "core/statistics_table.h"

namespace quorvel {

std::optional<StatisticsTable> build_statistics_table(const AnalysisState& state) {
  if (state.results.empty()) return std::nullopt;

  StatisticsTable table;
  table.columns.reserve(state.results.size() + 1);
  table.columns.emplace_back(kPatternColumn);
  for (const auto& [file_name, counts] : state.results) table.columns.push_back(file_name);

  const DisplayData data = calculate_display_values(state);
  table.rows.reserve(state.patterns.size());
  for (const auto& [label, expressions] : state.patterns) {
    StatisticsRow row{label, {}};
    row.values.reserve(data.size());
    // Values are appended in data's order under headings taken from state.results, so both must
    // list the same files in the same order.
    for (const auto& [file_name, values] : data) {
      const DisplayValue* value = values.find(label);
      row.values.push_back(value != nullptr ? *value : DisplayValue::whole(0));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace quorvel
