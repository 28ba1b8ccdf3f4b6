// Group comparison: whether one label is more frequent in group A of files
// than in group B, by pooled counts (log-likelihood, log ratio) and by the
// files' own rates (Welch's t-test, Mann-Whitney U).
//
// Pure functions of their arguments; safe for concurrent use by multiple
// threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/model/file_count.h"

namespace quorvel {

// One group's figures for one label. Every optional is empty where the
// figure is undefined; none is ever NaN or infinite.
struct GroupFigures {
  std::uint64_t count = 0;                   // f, the pooled matches
  std::uint64_t words = 0;                   // N, the pooled words
  std::optional<double> per_thousand_words;  // 1000·f/N; empty when N is 0
  // Rates per 1,000 words of the group's files that have words; a 0-word file
  // has no rate and is left out of these three.
  std::size_t files_with_rate = 0;
  std::optional<double> mean_rate;           // needs 1 such file
  std::optional<double> rate_sd;             // sample sd (n − 1); needs 2
};

struct GroupComparison {
  GroupFigures group_a;
  GroupFigures group_b;

  // Pooled counts. Empty when either group has no words.
  std::optional<double> log_likelihood;    // G², 1 degree of freedom
  std::optional<double> log_likelihood_p;
  // log_likelihood_p × the number of labels compared, at most 1 (a label
  // with no match in either group keeps its p of 1); filled in by
  // compare_labels, empty from compare_groups.
  std::optional<double> log_likelihood_p_bonferroni;
  // log2 of A's rate over B's, a count of 0 taken as 0.5. Also empty when
  // both counts are 0: the figure would only restate the groups' sizes.
  std::optional<double> log_ratio;

  // Per-file rates, two-sided. Welch needs 2 rated files in each group and a
  // variance above 0 in at least one; Mann-Whitney needs 1 rated file in
  // each and some difference among the rates.
  std::optional<double> welch_t;
  std::optional<double> welch_df;
  std::optional<double> welch_p;
  std::optional<double> mann_whitney_u;  // U of group A
  std::optional<double> mann_whitney_p;  // normal approximation, tie- and continuity-corrected
};

// O·ln(O/E), with the limit 0 for O = 0: one cell's part of G²/2.
double log_likelihood_term(double observed, double expected);

// The pooled counts' test: count_a of words_a against count_b of words_b
// (words, or tokens for keywords). G² over the two cells, with the expected
// counts E_A = words_a (count_a + count_b) / (words_a + words_b) and E_B
// likewise; its p from χ² with 1 degree of freedom; the log ratio as in
// GroupComparison. All empty when either side has no words.
struct PooledTest {
  std::optional<double> log_likelihood;
  std::optional<double> log_likelihood_p;
  std::optional<double> log_ratio;
};
PooledTest pooled_test(std::uint64_t count_a, std::uint64_t words_a, std::uint64_t count_b, std::uint64_t words_b);

// p multiplied by the number of tests made, at most 1.
double bonferroni_adjusted(double p, std::size_t tests);

// One label's comparison of the files of group A with those of group B.
GroupComparison compare_groups(std::span<const FileCount> group_a, std::span<const FileCount> group_b);

// One label's files in the two groups.
struct LabelGroups {
  std::vector<FileCount> group_a;
  std::vector<FileCount> group_b;
};

// compare_groups for each label, in order, with the Bonferroni-adjusted
// log-likelihood p filled in. The number of labels compared is the number
// whose log-likelihood p is defined and that have at least one match in
// either group: a label with no test, or with nothing to test, adds no risk
// of a false alarm.
std::vector<GroupComparison> compare_labels(std::span<const LabelGroups> labels);

}  // namespace quorvel
