// The four association measures against figures from SciPy.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "core/model/collocation_measures.h"

namespace quorvel {
namespace {

// The figures come from SciPy 1.10 (/usr/bin/python3):
//
//   import numpy as np; from scipy.stats import chi2_contingency
//   e = w*f/n; mi = np.log2(o/e); t = (o-e)/np.sqrt(o); ld = 14 + np.log2(2*o/(m+f))
//   table = np.array([[o, w-o], [f-o, n-w-f+o]], dtype=float)
//   g2 = chi2_contingency(table, correction=False, lambda_="log-likelihood")[0]
//
// except for the last case, whose second row is empty (SciPy refuses a zero
// expected count): there g2 = 2*sum(o*ln(o/e)) over the cells with o > 0,
// each e its row total times its column total over n.
TEST(CollocationMeasures, MatchTheReference) {
  const struct {
    const char* what;
    CollocationCounts counts;  // O, W, F, N, M
    double mutual_information, t_score, log_dice, log_likelihood;
  } cases[] = {
      {"attracted", {10, 200, 50, 10000, 20}, 3.321928094887362, 2.846049894151541, 12.192645077942396,
       30.238052651637993},
      {"every occurrence near a node", {3, 1000, 3, 5000, 100}, 2.321928094887362, 1.3856406460551018,
       9.898461973537938, 9.663836128021579},
      {"repelled", {1, 10, 900, 1000, 4}, -3.1699250014423126, -8.0, 5.179821037584812, 35.891826086408905},
      {"windows cover the corpus", {5, 5, 5, 5, 1}, 0.0, 0.0, 14.736965594166206, 0.0},
  };
  for (const auto& c : cases) {
    const CollocationMeasures measures = collocation_measures(c.counts);
    ASSERT_TRUE(measures.mutual_information && measures.t_score && measures.log_dice && measures.log_likelihood)
        << c.what;
    EXPECT_NEAR(*measures.mutual_information, c.mutual_information, 1e-12) << c.what;
    EXPECT_NEAR(*measures.t_score, c.t_score, 1e-12) << c.what;
    EXPECT_NEAR(*measures.log_dice, c.log_dice, 1e-12) << c.what;
    EXPECT_NEAR(*measures.log_likelihood, c.log_likelihood, 1e-9 * std::max(1.0, c.log_likelihood)) << c.what;
  }
}

TEST(CollocationMeasures, AreUndefinedWithoutCoOccurrenceOrTokens) {
  for (const CollocationCounts& counts : {CollocationCounts{0, 100, 20, 1000, 5}, CollocationCounts{}}) {
    const CollocationMeasures measures = collocation_measures(counts);
    EXPECT_FALSE(measures.mutual_information || measures.t_score || measures.log_dice || measures.log_likelihood);
  }
}

}  // namespace
}  // namespace quorvel
