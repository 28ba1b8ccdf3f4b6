// Samples of matches: the same seed draws the same lines on any machine
// (the literals come from tests/precision/reference_sampling.py, an
// implementation of its own), every line and every set of lines is equally
// likely (chi-square over many draws with a fixed seed; critical values from
// the chi-square quantile at 0.999, computed outside the code), and strata
// get their share by largest remainders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/model/sampling.h"

namespace quorvel {
namespace {

double chi_square(const std::vector<std::uint64_t>& observed, double expected) {
  double statistic = 0.0;
  for (std::uint64_t count : observed) {
    const double difference = static_cast<double>(count) - expected;
    statistic += difference * difference / expected;
  }
  return statistic;
}

SamplePart part(std::string file, std::string stratum, SpanList spans) {
  return {std::move(file), "X", std::move(stratum), std::make_shared<const SpanList>(std::move(spans))};
}

// Matches spaced 10 apart from first_start on, each one long.
SpanList spaced(std::uint32_t matches, std::uint32_t first_start) {
  SpanList spans;
  for (std::uint32_t i = 0; i < matches; ++i) spans.push_back({first_start + 10 * i, first_start + 10 * i + 1});
  return spans;
}

TEST(SampleRandom, DrawsWhatTheReferenceDraws) {
  SampleRandom random(42);
  std::vector<std::uint64_t> draws;
  for (int i = 0; i < 8; ++i) draws.push_back(random.below(6));
  EXPECT_EQ(draws, (std::vector<std::uint64_t>{4, 3, 4, 0, 5, 0, 3, 2}));
}

TEST(SampleRandom, BoundedDrawIsUniform) {
  // chi2.ppf(0.999, 9) = 27.877
  SampleRandom random(20270103);
  std::vector<std::uint64_t> counts(10);
  for (int i = 0; i < 100000; ++i) ++counts[random.below(10)];
  EXPECT_LT(chi_square(counts, 10000.0), 27.877);
}

TEST(SampleRandom, LargeBoundsAreNotBiasedTowardsSmallValues) {
  // For a bound of 3 · 2^62 a plain modulo of a 64-bit draw gives the values
  // below 2^62 half the time instead of a third.
  const std::uint64_t bound = 3 * (std::uint64_t{1} << 62);
  SampleRandom random(5);
  int small = 0;
  const int draws = 30000;
  for (int i = 0; i < draws; ++i) {
    const std::uint64_t value = random.below(bound);
    ASSERT_LT(value, bound);
    if (value < (std::uint64_t{1} << 62)) ++small;
  }
  EXPECT_NEAR(small / static_cast<double>(draws), 1.0 / 3.0, 0.01);
}

TEST(ChooseIndices, EverySetIsEquallyLikely) {
  // 3 of 6: 20 sets. chi2.ppf(0.999, 19) = 43.820
  SampleRandom random(11);
  std::map<std::vector<std::uint64_t>, std::uint64_t> seen;
  const int draws = 40000;
  for (int i = 0; i < draws; ++i) {
    const auto chosen = choose_indices(6, 3, random);
    ASSERT_TRUE(std::is_sorted(chosen.begin(), chosen.end()));
    ASSERT_EQ(std::adjacent_find(chosen.begin(), chosen.end()), chosen.end());
    ++seen[chosen];
  }
  ASSERT_EQ(seen.size(), 20u);
  std::vector<std::uint64_t> counts;
  for (const auto& [set, count] : seen) counts.push_back(count);
  EXPECT_LT(chi_square(counts, draws / 20.0), 43.820);
}

TEST(ChooseIndices, TakesEveryIndexWhenAskedForAsManyOrMore) {
  SampleRandom random(1);
  EXPECT_EQ(choose_indices(4, 4, random), (std::vector<std::uint64_t>{0, 1, 2, 3}));
  EXPECT_EQ(choose_indices(3, 50, random), (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_TRUE(choose_indices(0, 5, random).empty());
  EXPECT_TRUE(choose_indices(9, 0, random).empty());
}

TEST(ProportionalAllocation, GivesLargestRemaindersTheLinesLeftOver) {
  struct Case {
    std::vector<std::uint64_t> sizes;
    std::uint64_t sample;
    std::vector<std::uint64_t> expected;
  };
  const std::vector<Case> cases{
      {{50, 30, 20}, 10, {5, 3, 2}},                          // exact shares
      {{6, 3, 1}, 5, {3, 2, 0}},                              // 3, 1.5, 0.5: the tie goes to the first
      {{1, 1, 1}, 2, {1, 1, 0}},     {{3, 97}, 10, {0, 10}},  // 0.3 and 9.7
      {{2, 5}, 7, {2, 5}},                                    // everything
      {{2, 5}, 100, {2, 5}},                                  // more than there is
      {{4, 4}, 0, {0, 0}},           {{}, 10, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(proportional_allocation(c.sizes, c.sample), c.expected) << "sample of " << c.sample;
  }
}

TEST(DrawSample, TheSameSeedDrawsTheReferenceSample) {
  // The 1,000 matches in two parts, so that an index is found across them.
  const std::vector<SamplePart> parts{part("a.txt", "", spaced(300, 0)), part("a.txt", "", spaced(700, 3000))};
  const auto sample = draw_sample(parts, {10, 20270103, false});
  std::vector<std::uint64_t> indices;
  for (const MatchKey& key : sample) indices.push_back(key.start / 10);
  EXPECT_EQ(indices, (std::vector<std::uint64_t>{40, 94, 213, 224, 390, 398, 451, 577, 834, 914}));
  EXPECT_EQ(draw_sample(parts, {10, 20270103, false}), sample);
  EXPECT_NE(draw_sample(parts, {10, 20270104, false}), sample);
}

TEST(DrawSample, ComesInFileOrderThenByStart) {
  // Stored order is expression by expression, so starts run out of order.
  const std::vector<SamplePart> parts{part("b.txt", "", {{40, 42}, {5, 7}}), part("a.txt", "", {{9, 10}}),
                                      part("b.txt", "", {{20, 21}}), part("a.txt", "", {{1, 3}})};
  const auto sample = draw_sample(parts, {50, 3, false});
  const std::vector<MatchKey> expected{
      {"b.txt", "X", 5, 7}, {"b.txt", "X", 20, 21}, {"b.txt", "X", 40, 42}, {"a.txt", "X", 1, 3}, {"a.txt", "X", 9, 10},
  };
  EXPECT_EQ(sample, expected);
}

TEST(DrawSample, StratifiedDrawsEachStratumItsShareFromOneGenerator) {
  // Strata of 6, 3 and 1 matches; 5 lines are 3, 2 and 0 of them. Seed 7
  // takes indices 0, 3, 4 of the first and 0, 1 of the second.
  // b.txt's matches come in two parts, with a.txt's part between them.
  const std::vector<SamplePart> parts{part("b.txt", "b", spaced(4, 0)), part("a.txt", "a", spaced(3, 5)),
                                      part("b.txt", "b", spaced(2, 40)), part("c.txt", "c", spaced(1, 0)),
                                      part("d.txt", "d", {})};
  const std::vector<MatchKey> expected{
      {"b.txt", "X", 0, 1}, {"b.txt", "X", 30, 31}, {"b.txt", "X", 40, 41},
      {"a.txt", "X", 5, 6}, {"a.txt", "X", 15, 16},
  };
  EXPECT_EQ(draw_sample(parts, {5, 7, true}), expected);
}

// Parts known by their counts alone (the search let their spans go) draw
// the reference's indices too, and strata take the same shares.
TEST(DrawSamplePositions, DrawByCountsWhatTheSpansWouldDraw) {
  const auto counted = [](std::string file, std::string stratum, std::uint64_t count) {
    return SamplePart{std::move(file), "X", std::move(stratum), nullptr, count};
  };
  const std::vector<SamplePart> two_parts{counted("a.txt", "", 300), counted("a.txt", "", 700)};
  std::vector<std::uint64_t> indices;
  for (const SamplePosition& position : draw_sample_positions(two_parts, {10, 20270103, false})) {
    indices.push_back(position.part * 300 + position.index);
  }
  EXPECT_EQ(indices, (std::vector<std::uint64_t>{40, 94, 213, 224, 390, 398, 451, 577, 834, 914}));

  // As in StratifiedDrawsEachStratumItsShareFromOneGenerator: b's indices
  // 0, 3, 4 are part 0's 0 and 3 and part 2's 0; a's are 0 and 1.
  const std::vector<SamplePart> strata{counted("b.txt", "b", 4), counted("a.txt", "a", 3), counted("b.txt", "b", 2),
                                       counted("c.txt", "c", 1), counted("d.txt", "d", 0)};
  EXPECT_EQ(draw_sample_positions(strata, {5, 7, true}),
            (std::vector<SamplePosition>{{0, 0}, {0, 3}, {1, 0}, {1, 1}, {2, 0}}));
  // A part with spans counts them, whatever its count says.
  const std::vector<SamplePart> mixed{part("a.txt", "", spaced(3, 0)), counted("b.txt", "", 2)};
  EXPECT_EQ(draw_sample_positions(mixed, {50, 1, false}).size(), 5u);
}

TEST(DrawSample, StratifiedSamplesHoldEachStratumsAllocation) {
  std::vector<SamplePart> parts;
  const std::vector<std::pair<std::string, std::uint32_t>> strata{{"learners", 700}, {"natives", 250}, {"other", 50}};
  for (const auto& [group, size] : strata) parts.push_back(part(group + ".txt", group, spaced(size, 0)));
  for (std::uint64_t seed = 0; seed < 20; ++seed) {
    std::map<std::string, std::uint64_t> per_file;
    for (const MatchKey& key : draw_sample(parts, {50, seed, true})) ++per_file[key.file];
    EXPECT_EQ(per_file,
              (std::map<std::string, std::uint64_t>{{"learners.txt", 35}, {"natives.txt", 13}, {"other.txt", 2}}))
        << "seed " << seed;
  }
}

TEST(SampleParts, AreTheLabelsSpansInTheFilesAskedForWithTheirStrata) {
  SearchSnapshot state(SearchInputs{{{"NOUN", {"NOUN"}}, {"VERB", {"VERB"}}}});
  const auto add = [&](const char* name, std::vector<std::pair<std::string, SpanList>> spans) {
    auto file = std::make_shared<FileSearchResult>();
    file->file_name = name;
    for (auto& [label, list] : spans) {
      file->counts.assign(label, list.size());
      file->spans.assign(label, std::make_shared<const SpanList>(std::move(list)));
    }
    state.add_file(std::move(file));
  };
  add("a.txt", {{"NOUN", {{9, 12}, {2, 5}}}, {"VERB", {{0, 1}}}});
  add("b.txt", {{"NOUN", {{4, 8}}}});
  add("c.txt", {{"NOUN", {{1, 2}}}});
  add("e.txt", {{"NOUN", {}}});
  // d.txt was searched for counts only.
  add("d.txt", {});
  FileGrouping grouping;
  grouping.groups = {{"learners", {"a.txt", "b.txt"}}};

  const auto parts =
      sample_parts(state, "NOUN", {"b.txt", "a.txt", "c.txt", "d.txt", "e.txt"}, SampleStrata::group, &grouping);
  std::vector<std::tuple<std::string, std::string, std::string, SpanList>> found;
  for (const SamplePart& part : parts) found.emplace_back(part.file, part.label, part.stratum, *part.spans);
  const std::vector<std::tuple<std::string, std::string, std::string, SpanList>> expected{
      {"b.txt", "NOUN", "learners", {{4, 8}}},
      {"a.txt", "NOUN", "learners", {{9, 12}, {2, 5}}},
      {"c.txt", "NOUN", "", {{1, 2}}},  // in no group
  };
  EXPECT_EQ(found, expected);

  const auto by_file = sample_parts(state, "NOUN", {"a.txt", "b.txt"}, SampleStrata::file);
  ASSERT_EQ(by_file.size(), 2u);
  EXPECT_EQ(by_file[0].stratum, "a.txt");
  EXPECT_EQ(by_file[1].stratum, "b.txt");
  EXPECT_EQ(sample_parts(state, "NOUN", {"a.txt"}, SampleStrata::none)[0].stratum, "");
  EXPECT_TRUE(sample_parts(state, "ADJ", {"a.txt"}, SampleStrata::none).empty());

  // Counted, a file searched for counts only takes part by its count.
  auto counts_only = std::make_shared<FileSearchResult>();
  counts_only->file_name = "f.txt";
  counts_only->counts.assign("NOUN", 7);
  state.add_file(std::move(counts_only));
  const auto counted = counted_sample_parts(state, "NOUN", {"f.txt", "c.txt", "e.txt"}, SampleStrata::file);
  ASSERT_EQ(counted.size(), 2u);
  EXPECT_EQ(std::tie(counted[0].file, counted[0].stratum, counted[0].count), std::make_tuple("f.txt", "f.txt", 7));
  EXPECT_EQ(counted[0].spans, nullptr);
  EXPECT_EQ(counted[1].file, "c.txt");
  EXPECT_EQ(*counted[1].spans, (SpanList{{1, 2}}));
}

}  // namespace
}  // namespace quorvel
