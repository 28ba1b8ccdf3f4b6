#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "core/model/group_comparison.h"

namespace quorvel {
namespace {

// The reference figures come from SciPy 1.10 (/usr/bin/python3), with
// a and b the groups' (words, count) pairs:
//
//   import numpy as np; from scipy import stats
//   fa = sum(c for w, c in a); na = sum(w for w, c in a)   # fb, nb likewise
//   ea = na*(fa+fb)/(na+nb); eb = nb*(fa+fb)/(na+nb)
//   g2 = 2*sum(o*np.log(o/e) for o, e in ((fa, ea), (fb, eb)) if o > 0)
//   p = stats.chi2.sf(g2, 1)
//   lr = np.log2((max(fa, .5)/na)/(max(fb, .5)/nb))
//   ra = [1000*c/w for w, c in a if w > 0]                  # rb likewise
//   np.mean(ra); np.std(ra, ddof=1)
//   t = stats.ttest_ind(ra, rb, equal_var=False)           # t.statistic, t.pvalue
//   va = np.var(ra, ddof=1)/len(ra); vb = np.var(rb, ddof=1)/len(rb)
//   df = (va+vb)**2/(va**2/(len(ra)-1) + vb**2/(len(rb)-1))
//   u = stats.mannwhitneyu(ra, rb, method='asymptotic', use_continuity=True)
struct Reference {
  const char* name;
  std::vector<FileCount> group_a;  // {words, count}
  std::vector<FileCount> group_b;
  double per_thousand_a, per_thousand_b;
  double g2, g2_p, log_ratio;
  double mean_a, mean_b;
  std::optional<double> sd_a, sd_b;
  std::optional<double> t, t_df, t_p;
  double u, u_p;
};

const Reference kReferences[] = {
    // The 0-word file in A has no rate and stays out of the per-file tests.
    {"ordinary", {{1000, 12}, {1500, 20}, {800, 5}, {0, 0}}, {{1200, 3}, {900, 4}, {2000, 10}, {700, 1}},
     11.212121212121213, 3.75, 15.73926951712738, 7.269914500527304e-05, 1.58009674554934,
     10.527777777777779, 3.3432539682539684, 3.7641707561535362, 1.6667847652791563,
     3.086718733609454, 2.5940747327553852, 0.06519195509607002, 12.0, 0.05182992721790968},
    // Rates A 10 10 30, B 10 20 0: three files tie at 10 across the groups.
    {"ties", {{100, 1}, {200, 2}, {100, 3}}, {{100, 1}, {50, 1}, {100, 0}},
     15.0, 8.0, 0.6507772555892208, 0.4198349274293143, 0.9068905956085185,
     16.666666666666668, 10.0, 11.547005383792515, 10.0,
     0.7559289460184546, 3.92, 0.4925717417299239, 6.0, 0.6428348264908044},
    // No match in A: its G² term is 0, the log ratio counts it as 0.5, and
    // A's variance is 0 so Welch's df falls to B's n − 1.
    {"no matches in A", {{500, 0}, {700, 0}}, {{400, 3}, {600, 5}},
     0.0, 8.0, 12.615317765828324, 0.0003825984914493332, -4.2630344058337934,
     0.0, 7.916666666666667, 0.0, 0.5892556509887901,
     -18.999999999999986, 1.0, 0.033475416713148236, 0.0, 0.22067136191984682},
    // One file each: no variance, so no sd and no Welch test; U still ranks.
    {"one file per group", {{1000, 10}}, {{2000, 5}},
     10.0, 2.5, 6.931471805599453, 0.00846919650753501, 2.0,
     10.0, 2.5, std::nullopt, std::nullopt,
     std::nullopt, std::nullopt, std::nullopt, 1.0, 1.0},
    // A spread wide over 3 files, B narrow over 6: Welch's df near 2, far
    // from the pooled test's 7.
    {"unequal variances", {{1000, 2}, {1000, 40}, {500, 1}},
     {{800, 8}, {1200, 13}, {1000, 11}, {900, 9}, {1100, 12}, {1000, 10}},
     17.2, 10.5, 5.980428120518379, 0.014465490394465574, 0.7120192370359752,
     14.666666666666666, 10.457070707070708, 21.93931022920578, 0.5034697484186081,
     0.3322927776499058, 2.0010533315955232, 0.771248192291873, 6.0, 0.5096514779340089},
};

void expect_close(const std::optional<double>& actual, const std::optional<double>& expected, const char* what) {
  ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
  if (!expected) return;
  // Relative: the p-values span many orders of magnitude.
  EXPECT_NEAR(*actual, *expected, 1e-9 * std::max(1.0, std::abs(*expected))) << what;
  if (*expected != 0.0 && std::abs(*expected) < 1.0) {
    EXPECT_NEAR(*actual / *expected, 1.0, 1e-9) << what;
  }
}

TEST(GroupComparison, MatchesScipyReferences) {
  for (const Reference& r : kReferences) {
    SCOPED_TRACE(r.name);
    const GroupComparison c = compare_groups(r.group_a, r.group_b);
    expect_close(c.group_a.per_thousand_words, r.per_thousand_a, "A per 1,000");
    expect_close(c.group_b.per_thousand_words, r.per_thousand_b, "B per 1,000");
    expect_close(c.log_likelihood, r.g2, "G2");
    expect_close(c.log_likelihood_p, r.g2_p, "G2 p");
    expect_close(c.log_ratio, r.log_ratio, "log ratio");
    expect_close(c.group_a.mean_rate, r.mean_a, "A mean rate");
    expect_close(c.group_b.mean_rate, r.mean_b, "B mean rate");
    expect_close(c.group_a.rate_sd, r.sd_a, "A sd");
    expect_close(c.group_b.rate_sd, r.sd_b, "B sd");
    expect_close(c.welch_t, r.t, "Welch t");
    expect_close(c.welch_df, r.t_df, "Welch df");
    expect_close(c.welch_p, r.t_p, "Welch p");
    expect_close(c.mann_whitney_u, r.u, "U");
    expect_close(c.mann_whitney_p, r.u_p, "U p");
    EXPECT_FALSE(c.log_likelihood_p_bonferroni) << "only compare_labels knows how many labels there are";
  }
}

TEST(GroupComparison, CountsPooledWordsAndRatedFiles) {
  const GroupComparison c = compare_groups(kReferences[0].group_a, kReferences[0].group_b);
  EXPECT_EQ(c.group_a.count, 37u);
  EXPECT_EQ(c.group_a.words, 3300u);
  EXPECT_EQ(c.group_a.files_with_rate, 3u);
  EXPECT_EQ(c.group_b.count, 18u);
  EXPECT_EQ(c.group_b.words, 4800u);
  EXPECT_EQ(c.group_b.files_with_rate, 4u);
}

TEST(GroupComparison, BonferroniMultipliesByTheLabelsComparedAndStopsAtOne) {
  std::vector<LabelGroups> labels;
  for (int i = 0; i < 3; ++i) labels.push_back({kReferences[i].group_a, kReferences[i].group_b});
  const std::vector<GroupComparison> comparisons = compare_labels(labels);
  ASSERT_EQ(comparisons.size(), 3u);
  // min(1, 3*p) of the references' G² p.
  expect_close(comparisons[0].log_likelihood_p_bonferroni, 0.0002180974350158191, "label 1");
  expect_close(comparisons[1].log_likelihood_p_bonferroni, 1.0, "label 2");
  expect_close(comparisons[2].log_likelihood_p_bonferroni, 0.0011477954743479997, "label 3");
  expect_close(comparisons[0].log_likelihood_p, kReferences[0].g2_p, "unadjusted p stays");
}

// Labels with no match in either group were never tested: they do not count
// towards the factor, and keep their p of 1.
TEST(GroupComparison, BonferroniLeavesOutLabelsWithoutAnyMatch) {
  const std::vector<FileCount> silent_a = {{100, 0}, {200, 0}};
  const std::vector<FileCount> silent_b = {{300, 0}};
  std::vector<LabelGroups> labels;
  labels.push_back({silent_a, silent_b});
  for (int i = 0; i < 3; ++i) labels.push_back({kReferences[i].group_a, kReferences[i].group_b});
  labels.push_back({silent_a, silent_b});
  const std::vector<GroupComparison> comparisons = compare_labels(labels);
  ASSERT_EQ(comparisons.size(), 5u);
  // The same min(1, 3*p) as with the three labels alone.
  expect_close(comparisons[1].log_likelihood_p_bonferroni, 0.0002180974350158191, "label 1");
  expect_close(comparisons[3].log_likelihood_p_bonferroni, 0.0011477954743479997, "label 3");
  expect_close(comparisons[0].log_likelihood_p_bonferroni, 1.0, "no match before");
  expect_close(comparisons[4].log_likelihood_p_bonferroni, 1.0, "no match after");

  // Nothing matched anywhere: nothing compared, and no adjusted p of 0.
  const std::vector<GroupComparison> none = compare_labels(std::vector<LabelGroups>{{silent_a, silent_b}});
  expect_close(none[0].log_likelihood_p_bonferroni, 1.0, "nothing anywhere");
}

TEST(GroupComparison, UndefinedFiguresAreEmpty) {
  struct Case {
    const char* name;
    std::vector<FileCount> group_a;
    std::vector<FileCount> group_b;
    bool pooled;       // G², its p, per 1,000 in both groups
    bool log_ratio;
    bool welch;
    bool mann_whitney_p;
  };
  const Case cases[] = {
      {"B has no files", {{100, 1}, {200, 3}}, {}, false, false, false, false},
      {"B has only 0-word files", {{100, 1}, {200, 3}}, {{0, 0}, {0, 2}}, false, false, false, false},
      {"no matches anywhere", {{100, 0}, {200, 0}}, {{300, 0}, {50, 0}}, true, false, false, false},
      // Rates 10 10 against 20 20: no variance for Welch, but a clear order.
      {"variance 0 in both groups", {{100, 1}, {200, 2}}, {{100, 2}, {50, 1}}, true, true, false, true},
      {"one rated file in A", {{100, 1}, {0, 4}}, {{100, 2}, {50, 3}}, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GroupComparison result = compare_groups(c.group_a, c.group_b);
    EXPECT_EQ(result.log_likelihood.has_value(), c.pooled);
    EXPECT_EQ(result.log_likelihood_p.has_value(), c.pooled);
    EXPECT_EQ(result.group_b.per_thousand_words.has_value(), c.pooled);
    EXPECT_EQ(result.log_ratio.has_value(), c.log_ratio);
    EXPECT_EQ(result.welch_t.has_value(), c.welch);
    EXPECT_EQ(result.welch_df.has_value(), c.welch);
    EXPECT_EQ(result.welch_p.has_value(), c.welch);
    EXPECT_EQ(result.mann_whitney_p.has_value(), c.mann_whitney_p);
  }
}

TEST(GroupComparison, EqualRatesGiveNoEvidence) {
  // 10 per 1,000 in both groups, pooled and per file.
  const GroupComparison c = compare_groups(std::vector<FileCount>{{1000, 10}, {3000, 30}},
                                           std::vector<FileCount>{{2000, 20}, {500, 5}});
  expect_close(c.log_likelihood, 0.0, "G2");
  expect_close(c.log_likelihood_p, 1.0, "G2 p");  // stats.chi2.sf(0, 1)
  expect_close(c.log_ratio, 0.0, "log ratio");
  EXPECT_FALSE(c.welch_p) << "no variance in either group";
  EXPECT_FALSE(c.mann_whitney_p) << "every rate ties";
  expect_close(c.mann_whitney_u, 2.0, "U");
}

bool finite_or_empty(const std::optional<double>& value) { return !value || std::isfinite(*value); }

// Any table of counts, however odd, gives numbers or empty cells.
TEST(GroupComparison, NoPathGivesNanOrInfinity) {
  constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max() / 4;
  const std::uint64_t choices[] = {0, 0, 1, 2, 7, 1000, 123456789, kHuge};
  for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
    std::mt19937 random(seed);
    const auto pick = [&] { return choices[random() % std::size(choices)]; };
    std::vector<LabelGroups> labels(1 + random() % 3);
    for (LabelGroups& label : labels) {
      label.group_a.resize(random() % 4);
      label.group_b.resize(random() % 4);
      for (FileCount& file : label.group_a) file = {pick(), pick()};
      for (FileCount& file : label.group_b) file = {pick(), pick()};
    }
    for (const GroupComparison& c : compare_labels(labels)) {
      for (const GroupFigures* group : {&c.group_a, &c.group_b}) {
        EXPECT_TRUE(finite_or_empty(group->per_thousand_words)) << "seed " << seed;
        EXPECT_TRUE(finite_or_empty(group->mean_rate)) << "seed " << seed;
        EXPECT_TRUE(finite_or_empty(group->rate_sd)) << "seed " << seed;
      }
      for (const auto& figure : {c.log_likelihood, c.log_likelihood_p, c.log_likelihood_p_bonferroni, c.log_ratio,
                                 c.welch_t, c.welch_df, c.welch_p, c.mann_whitney_u, c.mann_whitney_p}) {
        EXPECT_TRUE(finite_or_empty(figure)) << "seed " << seed;
      }
      for (const auto& p : {c.log_likelihood_p, c.log_likelihood_p_bonferroni, c.welch_p, c.mann_whitney_p}) {
        if (p) {
          EXPECT_TRUE(*p >= 0.0 && *p <= 1.0) << "seed " << seed;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quorvel
