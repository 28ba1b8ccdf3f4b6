// Keywords of a target group against a reference, with figures from SciPy.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/keywords.h"

namespace quorvel {
namespace {

using Frequencies = std::vector<std::pair<const char*, int>>;

// One file holding each word as often as given, in the order given.
TypeCounts file_of(const Frequencies& frequencies) {
  // The space after each copy keeps repeated words apart as tokens.
  std::string text;
  for (const auto& [word, frequency] : frequencies) {
    for (int i = 0; i < frequency; ++i) text += std::string(word) + " ";
  }
  // Folding makes "Beta" in the target and "beta" in the reference one type, which the expected 5
  // against 15 relies on.
  return TypeCounts::of_file(text, TypeCase::folded);
}

// An empty entry still becomes a file, which lets a group have files but no tokens.
TypeCounts group_of(const std::vector<Frequencies>& files) {
  TypeCounts counts;
  for (const Frequencies& file : files) counts.merge(file_of(file));
  return counts;
}

// The target: N_A = 100 in two files; the reference: N_B = 200. "gamma"
// (1 + 0) stays under the minimum of 5; "iota" and "kappa" tie; "same" has
// equal rates.
const TypeCounts& target() {
  // Built on the first call and kept for the whole run, so tests can hold references and pointers
  // to it. The files hold 56 and 44 tokens; changing any frequency shifts N_A and with it every
  // expected figure.
  static const TypeCounts counts =
      group_of({{{"alpha", 20}, {"filler", 30}, {"iota", 6}}, {{"Beta", 5}, {"filler", 30}, {"kappa", 6}, {"same", 2}, {"gamma", 1}}});
  return counts;
}
const TypeCounts& reference() {
  // 10 + 15 + 6 + 165 + 4 = 200 tokens, twice the target, so equal rates need twice the frequency:
  // "same" has 2 against 4.
  static const TypeCounts counts =
      group_of({{{"alpha", 10}, {"beta", 15}, {"delta", 6}, {"filler", 165}, {"same", 4}}});
  return counts;
}

// The figures come from SciPy 1.10 (/usr/bin/python3), na = 100, nb = 200:
//
//   import numpy as np; from scipy.stats import chi2
//   ea = na*(fa+fb)/(na+nb); eb = nb*(fa+fb)/(na+nb)
//   g2 = 2*sum(o*np.log(o/e) for o, e in ((fa, ea), (fb, eb)) if o > 0)
//   p = chi2.sf(g2, 1); pb = min(1, p*7)
//   lr = np.log2((max(fa, .5)/na)/(max(fb, .5)/nb))
//   pd = 100*(fa/na - fb/nb)/(fb/nb) if fb else None
struct Expected {
  const char* type;
  std::uint64_t f_a, f_b;
  // A zero frequency counts as 0.5 in the log ratio only: iota gives log2((6 / 100) / (0.5 / 200))
  // = log2(24) = 4.585. The Bonferroni factor is the 7 types that reach the minimum, and the
  // product stops at 1, as for beta.
  double g2, p, p_bonferroni, log_ratio;
  // Empty when the reference frequency is 0, since the difference is divided by the reference
  // rate.
  std::optional<double> percent_diff;
  // Compares rates, not frequencies: filler is lower in the target because 60 / 100 is less than
  // 165 / 200.
  KeywordDirection direction;
};
const Expected kExpected[] = {
    {"alpha", 20, 10, 13.862943611198906, 0.00019663765560209797, 0.0013764635892146858, 2.0, 300.0,
     KeywordDirection::higher_in_target},
    {"iota", 6, 0, 13.183347464017315, 0.00028244777352669643, 0.001977134414686875, 4.584962500721156, std::nullopt,
     KeywordDirection::higher_in_target},
    {"kappa", 6, 0, 13.183347464017315, 0.00028244777352669643, 0.001977134414686875, 4.584962500721156, std::nullopt,
     KeywordDirection::higher_in_target},
    {"delta", 0, 6, 4.865581297297973, 0.027397567162078983, 0.1917829701345529, -2.584962500721156, -100.0,
     KeywordDirection::lower_in_target},
    {"filler", 60, 165, 4.675133177722067, 0.030602329939797973, 0.2142163095785858, -0.4594316186372972,
     -27.27272727272727, KeywordDirection::lower_in_target},
    {"beta", 5, 15, 0.656670345173695, 0.4177379035224318, 1.0, -0.5849625007211561, -33.33333333333333,
     KeywordDirection::lower_in_target},
    {"same", 2, 4, 0.0, 1.0, 1.0, 0.0, 0.0, KeywordDirection::equal},
};

// The tolerance is relative for figures above 1 in size and a flat 1e-9 below that, so an expected
// 0 can still be met.
void expect_near(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::abs(expected))) << what;
}

// Rows come in blocks: higher in the target, then lower, then equal. Log-likelihood falls within a
// block, and the tied iota and kappa stand in code-point order.
TEST(Keywords, FiguresAndOrderMatchTheReference) {
  const KeywordList list = keywords(target(), reference());
  ASSERT_FALSE(list.failure);
  EXPECT_EQ(list.target_tokens, 100u);
  EXPECT_EQ(list.reference_tokens, 200u);
  // Must stop the test on a mismatch, because the loop indexes kExpected by the list's own length.
  ASSERT_EQ(list.keywords.size(), std::size(kExpected));
  for (std::size_t i = 0; i < list.keywords.size(); ++i) {
    const Keyword& actual = list.keywords[i];
    const Expected& expected = kExpected[i];
    const std::string what = std::string(expected.type) + " at row " + std::to_string(i);
    EXPECT_EQ(actual.type, expected.type) << what;
    EXPECT_EQ(actual.target_frequency, expected.f_a) << what;
    EXPECT_EQ(actual.reference_frequency, expected.f_b) << what;
    expect_near(actual.log_likelihood, expected.g2, what + " G2");
    expect_near(actual.p, expected.p, what + " p");
    // The flat tolerance is too loose for small p: 1e-9 against 0.0001966 would let an error of
    // about 5 in a million pass. The ratio holds p to 1e-9 of its own size.
    EXPECT_NEAR(actual.p / expected.p, 1.0, 1e-9) << what << " p, relative";
    expect_near(actual.p_bonferroni, expected.p_bonferroni, what + " Bonferroni p");
    expect_near(actual.log_ratio, expected.log_ratio, what + " log ratio");
    // Both must be present or both absent before the next line reads through the optional.
    ASSERT_EQ(actual.percent_diff.has_value(), expected.percent_diff.has_value()) << what;
    if (expected.percent_diff) expect_near(*actual.percent_diff, *expected.percent_diff, what + " %DIFF");
    EXPECT_EQ(actual.direction, expected.direction) << what;
  }
}

TEST(Keywords, TheMinimumCountsBothGroupsTogether) {
  const struct {
    std::uint64_t minimum;
    std::vector<std::string> types;
  } cases[] = {
      {30, {"alpha", "filler"}},
      {21, {"alpha", "filler"}},
      {20, {"alpha", "filler", "beta"}},
      {1, {"alpha", "iota", "kappa", "gamma", "delta", "filler", "beta", "same"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> types;
    for (const Keyword& keyword : keywords(target(), reference(), c.minimum).keywords) types.push_back(keyword.type);
    EXPECT_EQ(types, c.types) << "minimum " << c.minimum;
  }
}

TEST(Keywords, AGroupWithoutTokensHasNoList) {
  // Two files, one empty and one with only punctuation: the group has files, but its token total,
  // the divisor of every rate, is 0.
  const TypeCounts no_tokens = group_of({{}, {{"...", 3}}});
  const struct {
    const TypeCounts* target;
    const TypeCounts* reference;
    KeywordsFailure failure;
  } cases[] = {
      {&no_tokens, &reference(), KeywordsFailure::target_without_tokens},
      {&target(), &no_tokens, KeywordsFailure::reference_without_tokens},
      {&no_tokens, &no_tokens, KeywordsFailure::target_without_tokens},
  };
  // When both groups lack tokens, the target is the one reported. A failed list can still be given
  // to the table, which then has no rows.
  for (const auto& c : cases) {
    const KeywordList list = keywords(*c.target, *c.reference, 1);
    EXPECT_EQ(list.failure, c.failure);
    EXPECT_TRUE(list.keywords.empty());
    EXPECT_TRUE(keywords_table(list, {"A", "B"}).rows.empty());
  }
}

TEST(Keywords, TheTableWritesFiguresAsTheComparisonTableDoes) {
  const ReportTable table = keywords_table(keywords(target(), reference()), {"learners", "natives"});
  EXPECT_EQ(table.headings,
            (std::vector<std::string>{"TYPE", "FREQUENCY (A: learners)", "PER 1,000 TOKENS (A: learners)",
                                      "FREQUENCY (B: natives)", "PER 1,000 TOKENS (B: natives)", "LOG-LIKELIHOOD",
                                      "P", "P (BONFERRONI)", "LOG RATIO", "%DIFF", "DIRECTION"}));
  std::vector<std::vector<std::string>> rows;
  for (const auto& row : table.rows) {
    rows.emplace_back();
    for (const ReportCell& cell : row) rows.back().push_back(cell_text(cell));
  }
  // The p columns keep four significant digits and the other measures three decimals; trailing
  // zeros go, but one decimal stays, as in "2.0". A missing %DIFF is an empty cell, and so is the
  // direction of equal rates. The minus in the direction column is U+2212, while negative figures
  // use the plain hyphen.
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"alpha", "20", "200.0", "10", "50.0", "13.863", "0.0001966", "0.001376", "2.0", "300.0", "+"},
                      {"iota", "6", "60.0", "0", "0.0", "13.183", "0.0002824", "0.001977", "4.585", "", "+"},
                      {"kappa", "6", "60.0", "0", "0.0", "13.183", "0.0002824", "0.001977", "4.585", "", "+"},
                      {"delta", "0", "0.0", "6", "30.0", "4.866", "0.0274", "0.1918", "-2.585", "-100.0", "\u2212"},
                      {"filler", "60", "600.0", "165", "825.0", "4.675", "0.0306", "0.2142", "-0.459", "-27.273", "\u2212"},
                      {"beta", "5", "50.0", "15", "75.0", "0.657", "0.4177", "1.0", "-0.585", "-33.333", "\u2212"},
                      {"same", "2", "20.0", "4", "20.0", "0.0", "1.0", "1.0", "0.0", "0.0", ""},
                  }));
}

}  // namespace
}  // namespace quorvel
