#include "core/model/group_comparison.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

namespace quorvel {
namespace {

// Rates per 1,000 words of the files that have words. 1000·c is exact for
// any realistic count, so files with equal proportions get equal doubles and
// tie in the rank test as they should.
std::vector<double> rates_of(std::span<const FileCount> files) {
  std::vector<double> rates;
  for (const FileCount& file : files) {
    if (file.words > 0) rates.push_back(1000.0 * static_cast<double>(file.count) / static_cast<double>(file.words));
  }
  return rates;
}

double mean_of(const std::vector<double>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

// Sample variance (n − 1); values holds at least 2.
double variance_of(const std::vector<double>& values) {
  const double mean = mean_of(values);
  double squares = 0.0;
  for (double value : values) squares += (value - mean) * (value - mean);
  return squares / static_cast<double>(values.size() - 1);
}

GroupFigures figures_of(std::span<const FileCount> files, const std::vector<double>& rates) {
  GroupFigures figures;
  for (const FileCount& file : files) {
    figures.count += file.count;
    figures.words += file.words;
  }
  if (figures.words > 0) {
    figures.per_thousand_words = 1000.0 * static_cast<double>(figures.count) / static_cast<double>(figures.words);
  }
  figures.files_with_rate = rates.size();
  if (!rates.empty()) figures.mean_rate = mean_of(rates);
  if (rates.size() >= 2) figures.rate_sd = std::sqrt(variance_of(rates));
  return figures;
}

void add_pooled_tests(GroupComparison& comparison) {
  const PooledTest pooled = pooled_test(comparison.group_a.count, comparison.group_a.words,
                                        comparison.group_b.count, comparison.group_b.words);
  comparison.log_likelihood = pooled.log_likelihood;
  comparison.log_likelihood_p = pooled.log_likelihood_p;
  comparison.log_ratio = pooled.log_ratio;
}

void add_welch_test(GroupComparison& comparison, const std::vector<double>& rates_a,
                    const std::vector<double>& rates_b) {
  if (rates_a.size() < 2 || rates_b.size() < 2) return;
  const double spread_a = variance_of(rates_a) / static_cast<double>(rates_a.size());
  const double spread_b = variance_of(rates_b) / static_cast<double>(rates_b.size());
  const double spread = spread_a + spread_b;
  if (!(spread > 0.0)) return;

  const double t = (mean_of(rates_a) - mean_of(rates_b)) / std::sqrt(spread);
  // Welch–Satterthwaite.
  const double df = spread * spread / (spread_a * spread_a / static_cast<double>(rates_a.size() - 1) +
                                       spread_b * spread_b / static_cast<double>(rates_b.size() - 1));
  // Variances near the smallest double square to 0 and leave df undefined.
  if (!std::isfinite(t) || !std::isfinite(df) || !(df > 0.0)) return;
  comparison.welch_t = t;
  comparison.welch_df = df;
  comparison.welch_p =
      std::min(1.0, 2.0 * boost::math::cdf(boost::math::complement(boost::math::students_t(df), std::abs(t))));
}

void add_mann_whitney_test(GroupComparison& comparison, const std::vector<double>& rates_a,
                           const std::vector<double>& rates_b) {
  if (rates_a.empty() || rates_b.empty()) return;
  const double n_a = static_cast<double>(rates_a.size());
  const double n_b = static_cast<double>(rates_b.size());
  const double n = n_a + n_b;

  struct RatedFile {
    double rate;
    bool in_a;
  };
  std::vector<RatedFile> pooled;
  for (double rate : rates_a) pooled.push_back({rate, true});
  for (double rate : rates_b) pooled.push_back({rate, false});
  std::sort(pooled.begin(), pooled.end(), [](const RatedFile& x, const RatedFile& y) { return x.rate < y.rate; });

  // Tied rates share the mean of their ranks; each run of t ties also
  // lowers the variance by (t³ − t).
  double rank_sum_a = 0.0;
  double tie_term = 0.0;
  for (std::size_t first = 0; first < pooled.size();) {
    std::size_t end = first;
    while (end < pooled.size() && pooled[end].rate == pooled[first].rate) ++end;
    const double ties = static_cast<double>(end - first);
    const double mean_rank = (static_cast<double>(first + 1) + static_cast<double>(end)) / 2.0;
    for (std::size_t i = first; i < end; ++i) {
      if (pooled[i].in_a) rank_sum_a += mean_rank;
    }
    tie_term += ties * ties * ties - ties;
    first = end;
  }

  const double u_a = rank_sum_a - n_a * (n_a + 1.0) / 2.0;
  comparison.mann_whitney_u = u_a;

  const double variance = n_a * n_b / 12.0 * ((n + 1.0) - tie_term / (n * (n - 1.0)));
  if (!(variance > 0.0)) return;  // every rate the same: nothing to rank
  const double u_larger = std::max(u_a, n_a * n_b - u_a);
  const double z = (u_larger - n_a * n_b / 2.0 - 0.5) / std::sqrt(variance);
  // z < 0 only when both U are equal; the continuity correction then pushes
  // the doubled tail above 1.
  comparison.mann_whitney_p =
      std::min(1.0, 2.0 * boost::math::cdf(boost::math::complement(boost::math::normal(), z)));
}

}  // namespace

double log_likelihood_term(double observed, double expected) {
  return observed > 0.0 ? observed * std::log(observed / expected) : 0.0;
}

PooledTest pooled_test(std::uint64_t count_a, std::uint64_t words_a, std::uint64_t count_b, std::uint64_t words_b) {
  PooledTest test;
  if (words_a == 0 || words_b == 0) return test;

  const double f_a = static_cast<double>(count_a);
  const double f_b = static_cast<double>(count_b);
  const double n_a = static_cast<double>(words_a);
  const double n_b = static_cast<double>(words_b);
  const double expected_a = n_a * (f_a + f_b) / (n_a + n_b);
  const double expected_b = n_b * (f_a + f_b) / (n_a + n_b);
  // Rounding can leave a hair below 0 when the two rates are equal.
  const double g2 = std::max(0.0, 2.0 * (log_likelihood_term(f_a, expected_a) + log_likelihood_term(f_b, expected_b)));
  test.log_likelihood = g2;
  test.log_likelihood_p = boost::math::cdf(boost::math::complement(boost::math::chi_squared(1.0), g2));

  if (count_a == 0 && count_b == 0) return test;
  const double corrected_a = count_a == 0 ? 0.5 : f_a;
  const double corrected_b = count_b == 0 ? 0.5 : f_b;
  test.log_ratio = std::log2((corrected_a / n_a) / (corrected_b / n_b));
  return test;
}

double bonferroni_adjusted(double p, std::size_t tests) { return std::min(1.0, p * static_cast<double>(tests)); }

GroupComparison compare_groups(std::span<const FileCount> group_a, std::span<const FileCount> group_b) {
  const std::vector<double> rates_a = rates_of(group_a);
  const std::vector<double> rates_b = rates_of(group_b);
  GroupComparison comparison;
  comparison.group_a = figures_of(group_a, rates_a);
  comparison.group_b = figures_of(group_b, rates_b);
  add_pooled_tests(comparison);
  add_welch_test(comparison, rates_a, rates_b);
  add_mann_whitney_test(comparison, rates_a, rates_b);
  return comparison;
}

std::vector<GroupComparison> compare_labels(std::span<const LabelGroups> labels) {
  std::vector<GroupComparison> comparisons;
  comparisons.reserve(labels.size());
  for (const LabelGroups& label : labels) comparisons.push_back(compare_groups(label.group_a, label.group_b));

  // A label with no match in either group has G² = 0 by construction: it
  // was never at risk of a false alarm, so it must not dilute the others.
  const auto compared = [](const GroupComparison& c) {
    return c.log_likelihood_p.has_value() && c.group_a.count + c.group_b.count > 0;
  };
  const auto tests = std::count_if(comparisons.begin(), comparisons.end(), compared);
  for (GroupComparison& comparison : comparisons) {
    if (!comparison.log_likelihood_p) continue;
    // Not compared: its p (1, as G² is 0) stands as it is, never scaled to 0.
    comparison.log_likelihood_p_bonferroni =
        compared(comparison) ? bonferroni_adjusted(*comparison.log_likelihood_p, static_cast<std::size_t>(tests))
                             : *comparison.log_likelihood_p;
  }
  return comparisons;
}

}  // namespace quorvel
