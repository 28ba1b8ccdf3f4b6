#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/model/dispersion.h"

namespace quorvel {
namespace {

// Expected values worked by hand from the definitions; the comments give the
// file shares s_i = w_i/W and match shares p_i = c_i/C.
TEST(Dispersion, HandWorkedCases) {
  struct Case {
    const char* name;
    std::vector<FileCount> files;  // {words, count}
    std::uint64_t total;
    std::optional<double> per_thousand_words;
    std::size_t files_with_matches;
    std::optional<double> dp;
    std::optional<double> dp_norm;
  };
  const Case cases[] = {
      // One file: p = s = 1, and DP has no room to vary, so DPnorm is undefined.
      {"one file", {{100, 5}}, 5, 50.0, 1, 0.0, std::nullopt},
      // Equal files, equal counts: p_i = s_i = 1/4.
      {"even", {{100, 2}, {100, 2}, {100, 2}, {100, 2}}, 8, 20.0, 4, 0.0, 0.0},
      // s = .1 .3 .6, p = 1 0 0: DP = (.9 + .3 + .6)/2 = .9, its maximum 1 − .1.
      {"all in the smallest file", {{50, 6}, {150, 0}, {300, 0}}, 6, 12.0, 1, 0.9, 1.0},
      // s = .1 .2 .7, p = .3 .1 .6: DP = (.2 + .1 + .1)/2 = .2; DPnorm = .2/.9.
      {"uneven", {{100, 3}, {200, 1}, {700, 6}}, 10, 10.0, 3, 0.2, 2.0 / 9.0},
      // s = 0 .25 .75, p = .5 .25 .25: DP = (.5 + 0 + .5)/2 = .5; smallest share 0.
      {"matches in a file of 0 words", {{0, 2}, {100, 1}, {300, 1}}, 4, 10.0, 3, 0.5, 0.5},
      {"a file of 0 words without matches", {{0, 0}, {100, 1}, {300, 3}}, 4, 10.0, 2, 0.0, 0.0},
      {"no matches", {{100, 0}, {200, 0}}, 0, 0.0, 0, std::nullopt, std::nullopt},
      {"no words", {{0, 0}, {0, 0}}, 0, std::nullopt, 0, std::nullopt, std::nullopt},
      {"matches but no words", {{0, 3}}, 3, std::nullopt, 1, std::nullopt, std::nullopt},
      {"no files", {}, 0, std::nullopt, 0, std::nullopt, std::nullopt},
  };
  const auto expect_near = [](const std::optional<double>& actual, const std::optional<double>& expected,
                              const char* what) {
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (expected) {
      EXPECT_NEAR(*actual, *expected, 1e-12) << what;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dispersion d = compute_dispersion(c.files);
    EXPECT_EQ(d.total, c.total);
    EXPECT_EQ(d.files, c.files.size());
    EXPECT_EQ(d.files_with_matches, c.files_with_matches);
    expect_near(d.per_thousand_words, c.per_thousand_words, "per 1,000 words");
    expect_near(d.dp, c.dp, "DP");
    expect_near(d.dp_norm, c.dp_norm, "DPnorm");
  }
}

// The deviations above and below the expected shares cancel (both sets of
// shares sum to 1), so DP is also the sum of the positive parts alone, and
// its largest value is reached by putting every match in the smallest file.
TEST(Dispersion, AgreesWithTheOneSidedFormulaOnRandomTables) {
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    std::mt19937_64 random(seed);
    const std::size_t file_count = 1 + random() % 12;
    std::vector<FileCount> files(file_count);
    for (FileCount& file : files) {
      file.words = random() % 4 == 0 ? random() % 5 : random() % 100000;
      file.count = random() % 3 == 0 ? 0 : random() % 500;
    }
    double words = 0;
    double matches = 0;
    double smallest = files.front().words;
    for (const FileCount& file : files) {
      words += file.words;
      matches += file.count;
      smallest = std::min(smallest, static_cast<double>(file.words));
    }
    const Dispersion d = compute_dispersion(files);
    if (words == 0 || matches == 0) {
      EXPECT_FALSE(d.dp) << "seed " << seed;
      continue;
    }
    double positive_part = 0;
    for (const FileCount& file : files) positive_part += std::max(0.0, file.count / matches - file.words / words);
    ASSERT_TRUE(d.dp) << "seed " << seed;
    EXPECT_NEAR(*d.dp, positive_part, 1e-12) << "seed " << seed;
    if (file_count == 1) {
      EXPECT_FALSE(d.dp_norm) << "seed " << seed;
    } else {
      ASSERT_TRUE(d.dp_norm) << "seed " << seed;
      EXPECT_NEAR(*d.dp_norm, positive_part / (1 - smallest / words), 1e-9) << "seed " << seed;
      EXPECT_GE(*d.dp_norm, 0.0);
      EXPECT_LE(*d.dp_norm, 1.0);
    }
  }
}

}  // namespace
}  // namespace quorvel
