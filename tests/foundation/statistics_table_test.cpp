/*
 * Builds statistics tables from hand-made states and compares their columns and rows. Rows come
 * from the loaded patterns and columns from the last search's results, so the two may disagree.
 */
#include <gtest/gtest.h>

#include "core/model/statistics_table.h"

namespace quorvel {
namespace {

// Flattens each row to its label followed by the text of its values, in column order.
std::vector<std::vector<std::string>> shown_rows(const StatisticsTable& table) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& row : table.rows) {
    std::vector<std::string> cells{row.label};
    for (const auto& value : row.values) cells.push_back(value.text());
    rows.push_back(cells);
  }
  return rows;
}

TEST(StatisticsTable, NoResultsMeansNoRefill) {
  AnalysisState state;
  state.patterns.assign("A", {"a"});
  EXPECT_FALSE(build_statistics_table(state).has_value());
}

TEST(StatisticsTable, RowsFollowTheLoadedPatternsAndColumnsTheLastSearch) {
  AnalysisState state;
  state.results.assign("f.txt", {});
  state.results.find("f.txt")->assign("A", 1);
  state.results.find("f.txt")->assign("B", 2);
  state.results.assign("g.txt", {});
  state.results.find("g.txt")->assign("A", 3);
  state.results.find("g.txt")->assign("B", 0);
  // A new pattern file with B and C after the search.
  state.patterns.assign("B", {"b"});
  // C was never searched and shows 0 in both columns, while A has counts but is no longer loaded
  // and gets no row.
  state.patterns.assign("C", {"c"});

  const auto table = build_statistics_table(state);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->columns, (std::vector<std::string>{"PATTERN", "f.txt", "g.txt"}));
  EXPECT_EQ(shown_rows(*table), (std::vector<std::vector<std::string>>{{"B", "2", "0"}, {"C", "0", "0"}}));
}

}  // namespace
}  // namespace quorvel
