/*
 * Builds statistics tables from small search snapshots and compares their headings and flattened
 * rows with literal strings.
 */
#include <gtest/gtest.h>

#include "core/model/statistics_table.h"
#include "tests/search/snapshot_fixture.h"

namespace quorvel {
namespace {

// Puts the label in front of the value texts, so a row with two values gives three cells; column
// headings are left out.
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
  EXPECT_FALSE(build_statistics_table(SearchSnapshot(), {"A"}, DisplayMode::counts).has_value());
}

TEST(StatisticsTable, RowsFollowTheLoadedPatternsAndColumnsTheLastSearch) {
  const auto searched =
      testing::snapshot_of({"A", "B"}, {{"f.txt", 10, {{"A", 1}, {"B", 2}}}, {"g.txt", 10, {{"A", 3}, {"B", 0}}}});
  // A new pattern file with B and C after the search.
  const auto table = build_statistics_table(*searched, {"B", "C"}, DisplayMode::counts);
  // Stops the test here on an empty optional, which the lines below would otherwise dereference.
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->columns, (std::vector<std::string>{"PATTERN", "f.txt", "g.txt"}));
  // A was searched but is no longer loaded, so it has no row; C was never searched and still gets
  // a zero per file.
  EXPECT_EQ(shown_rows(*table), (std::vector<std::vector<std::string>>{{"B", "2", "0"}, {"C", "0", "0"}}));
}

}  // namespace
}  // namespace quorvel
