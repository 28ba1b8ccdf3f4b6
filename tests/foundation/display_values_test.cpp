/*
 * Checks the step from per-file label counts to the texts a results table shows, and the rounding
 * and number formatting beneath it. The table tests build a snapshot from fixtures, compute its
 * values in a named mode and compare the text of single cells. That text separates two zeros:
 * "0.0" is a fraction that came out as zero, "0" a whole number, given for instance where there
 * are no words to divide by.
 */
#include <gtest/gtest.h>

#include "core/model/display_values.h"
#include "tests/search/snapshot_fixture.h"

namespace quorvel {
namespace {

using testing::FileFixture;

// The values a snapshot of files gives in mode, its labels the rows.
DisplayData values_of(const std::vector<std::string>& labels, const std::vector<FileFixture>& files,
                      const std::string& mode) {
  return calculate_display_values(*testing::snapshot_of(labels, files), labels, display_mode_named(mode));
}

// Both lookups are dereferenced unchecked, so file and label must be present in data.
std::string shown(const DisplayData& data, const std::string& file, const std::string& label) {
  return data.find(file)->find(label)->text();
}

TEST(DisplayValues, RatioWorkedValues) {
  struct Case {
    std::uint64_t count;
    std::uint64_t words;
    std::string expected;
  };
  // Ratio is the count per thousand words, rounded to 3 digits: 3 / 123 * 1000 = 24.3902 gives
  // 24.39, and 1 / 128 * 1000 = 7.8125 is a tie that goes to the even 7.812.
  const Case cases[] = {
      {3, 123, "24.39"}, {1, 128, "7.812"}, {12, 500, "24.0"}, {0, 500, "0.0"}, {4, 0, "0"},
  };
  for (const Case& c : cases) {
    const auto data = values_of({"L"}, {{"f", c.words, {{"L", c.count}}}}, "Ratio");
    EXPECT_EQ(shown(data, "f", "L"), c.expected) << c.count << "/" << c.words;
  }
}

TEST(DisplayValues, TfIdfWorkedValues) {
  // N 2, df 1.
  auto data = values_of({"L"}, {{"a", 500, {{"L", 5}}}, {"b", 800, {{"L", 0}}}}, "tf-idf");
  // 5 / 500 * ln(2 / 1) = 0.00693, rounded to 4 digits.
  EXPECT_EQ(shown(data, "a", "L"), "0.0069");
  EXPECT_EQ(shown(data, "b", "L"), "0.0");

  // N 3, df 2.
  data = values_of({"L"}, {{"a", 200, {{"L", 7}}}, {"b", 100, {{"L", 1}}}, {"c", 100, {{"L", 0}}}}, "tf-idf");
  // 7 / 200 * ln(3 / 2) = 0.01419.
  EXPECT_EQ(shown(data, "a", "L"), "0.0142");
}

TEST(DisplayValues, TfIdfZeroKinds) {
  const auto data = values_of(
      {"EVERY", "NONE", "ZEROWORDS"},
      {{"a", 100, {{"EVERY", 3}, {"NONE", 0}, {"ZEROWORDS", 0}, {"GONE", 5}}},
       {"b", 0, {{"EVERY", 2}, {"NONE", 0}, {"ZEROWORDS", 4}, {"GONE", 5}}}},
      "tf-idf");
  EXPECT_EQ(shown(data, "a", "EVERY"), "0.0");  // idf = ln 1
  EXPECT_EQ(shown(data, "a", "NONE"), "0");     // df 0
  EXPECT_EQ(shown(data, "b", "EVERY"), "0");    // no words
  // GONE is counted in the file but missing from the labels passed in; it keeps an entry, yet its
  // 5 is not used.
  EXPECT_EQ(shown(data, "a", "GONE"), "0");     // not in the current pattern set
}

TEST(DisplayValues, SingleFileTfIdf) {
  const auto data =
      values_of({"A", "B"}, {{"f", 10, {{"A", 3}, {"B", 0}}}}, "tf-idf");
  EXPECT_EQ(shown(data, "f", "A"), "0.0");
  EXPECT_EQ(shown(data, "f", "B"), "0");
}

TEST(DisplayValues, CountsAndUnknownModesShowWholeCountsInOrder) {
  for (const std::string mode : {"Counts", "Something else"}) {
    const auto data = values_of({"A", "B"}, {{"f", 10, {{"B", 3}, {"A", 0}}}, {"g", 0, {{"B", 1}, {"A", 7}}}}, mode);
    ASSERT_EQ(data.keys(), (std::vector<std::string>{"f", "g"}));
    // The order follows the file's own counts, not the label list, which has A first.
    EXPECT_EQ(data.find("f")->keys(), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(shown(data, "f", "B"), "3");
    EXPECT_EQ(shown(data, "g", "A"), "7");
    EXPECT_FALSE(data.find("g")->find("A")->is_fraction());
  }
}

TEST(Rounding, CorrectlyRoundsTheExactBinaryValue) {
  struct Case {
    double value;
    int digits;
    double expected;
  };
  // Scaling first would fail here: 2.675 * 100 comes out as exactly 267.5 in doubles and would
  // round up to 2.68.
  const Case cases[] = {
      {7.8125, 3, 7.812},      // exact tie: to even
      {0.0625, 3, 0.062},      // exact tie: to even
      {0.375, 2, 0.38},        // exact tie: to even (up)
      {0.00015, 4, 0.0001},    // the double lies just below the tie
      {2.675, 2, 2.67},        // just below the tie
      {1.0005, 3, 1.0},        // just below the tie
      {24.390243902439025, 2, 24.39},
      {0.0069314718055994, 4, 0.0069},
  };
  for (const Case& c : cases) EXPECT_EQ(round_decimal(c.value, c.digits), c.expected) << c.value;
}

TEST(TextForms, FractionsInShortestForm) {
  struct Case {
    double value;
    std::string text;
  };
  // The shortest digits that read back as the same double, with ".0" added to whole values.
  // Exponents start at 1e16 and below 0.0001, and have at least two digits.
  const Case cases[] = {
      {0.0, "0.0"},
      {24.0, "24.0"},
      {0.0001, "0.0001"},
      {7.812, "7.812"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-05, "1e-05"},
      {1.5e-07, "1.5e-07"},
      {123456789012345.0, "123456789012345.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.2345e20, "1.2345e+20"},
      {-2.5, "-2.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(fraction_text(c.value), c.text);
  EXPECT_EQ(DisplayValue::whole(17).text(), "17");
  EXPECT_EQ(DisplayValue::whole(0).widened().text(), "0.0");
}

}  // namespace
}  // namespace quorvel
