// The per-file chart's data: each file's rate by group, and the group's
// median and quartiles by linear interpolation (position (n − 1)·q), worked
// out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/file_rates.h"
#include "tests/search/snapshot_fixture.h"

namespace quorvel {
namespace {

TEST(Quartiles, InterpolateBetweenTheSortedValues) {
  struct Case {
    std::vector<double> values;
    double lower, median, upper;
  };
  const std::vector<Case> cases = {
      // Positions 0.75, 1.5, 2.25 of 1 2 3 4.
      {{4, 1, 3, 2}, 1.75, 2.5, 3.25},
      // Positions 1, 2, 3 of 0 0 5 10 40: the values themselves.
      {{10, 0, 40, 5, 0}, 0.0, 5.0, 10.0},
      {{7}, 7.0, 7.0, 7.0},
      // Positions 0.25, 0.5, 0.75 of 2 6.
      {{6, 2}, 3.0, 4.0, 5.0},
  };
  for (const Case& c : cases) {
    const std::optional<Quartiles> spread = quartiles(c.values);
    ASSERT_TRUE(spread);
    EXPECT_DOUBLE_EQ(spread->lower, c.lower);
    EXPECT_DOUBLE_EQ(spread->median, c.median);
    EXPECT_DOUBLE_EQ(spread->upper, c.upper);
  }
  EXPECT_FALSE(quartiles({}));
}

TEST(LabelFileRates, RatesEachFileWithWordsOnTheChosenScale) {
  const auto snapshot = testing::snapshot_of({"X"}, {{"a1.txt", 1000, {{"X", 4}}},
                                                     {"a2.txt", 500, {{"X", 1}}},
                                                     {"empty.txt", 0, {{"X", 0}}},
                                                     {"a3.txt", 2000, {{"X", 0}}},
                                                     {"b1.txt", 250, {{"X", 5}}}});
  const ComparedGroups groups{"A", "B", {"a1.txt", "a2.txt", "empty.txt", "a3.txt", "unsearched.txt"}, {"b1.txt"}};
  for (const RateScale scale : {RateScale::per_thousand_words, RateScale::per_million_words}) {
    const double factor = scale == RateScale::per_million_words ? 1000.0 : 1.0;
    const LabelFileRates rates = label_file_rates(*snapshot, "X", groups, scale);
    // 4, 2 and 0 per 1,000; no rate for a file without words or unsearched.
    ASSERT_EQ(rates.group_a.files.size(), 3u);
    EXPECT_EQ(rates.group_a.files[0].file, "a1.txt");
    EXPECT_DOUBLE_EQ(rates.group_a.files[0].rate, 4.0 * factor);
    EXPECT_DOUBLE_EQ(rates.group_a.files[1].rate, 2.0 * factor);
    EXPECT_EQ(rates.group_a.files[2].file, "a3.txt");
    EXPECT_DOUBLE_EQ(rates.group_a.files[2].rate, 0.0);
    // Sorted 0 2 4: positions 0.5, 1, 1.5.
    ASSERT_TRUE(rates.group_a.spread);
    EXPECT_DOUBLE_EQ(rates.group_a.spread->lower, 1.0 * factor);
    EXPECT_DOUBLE_EQ(rates.group_a.spread->median, 2.0 * factor);
    EXPECT_DOUBLE_EQ(rates.group_a.spread->upper, 3.0 * factor);
    ASSERT_EQ(rates.group_b.files.size(), 1u);
    EXPECT_DOUBLE_EQ(rates.group_b.files[0].rate, 20.0 * factor);
  }
}

}  // namespace
}  // namespace quorvel
