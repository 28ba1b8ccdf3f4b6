// Keywords: the types whose rate in a target group of files differs from
// their rate in a reference group, by log-likelihood, with the log ratio and
// %DIFF as effect sizes, as the window's Keywords tab shows them and batch
// writes them. Plain functions of plain data; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/io/type_counts.h"
#include "core/model/report_table.h"

namespace quorvel {

inline constexpr std::uint64_t kDefaultKeywordMinimumFrequency = 5;

// Which group's rate is the higher; equal only when the rates are.
enum class KeywordDirection { higher_in_target, lower_in_target, equal };

struct Keyword {
  std::string type;
  std::uint64_t target_frequency = 0;     // f_A
  std::uint64_t reference_frequency = 0;  // f_B
  double log_likelihood = 0.0;            // G² over the two cells
  double p = 1.0;                         // χ², 1 degree of freedom
  double p_bonferroni = 1.0;              // p × the keywords listed, at most 1
  double log_ratio = 0.0;                 // log2 of the rates' ratio, a frequency of 0 taken as 0.5
  std::optional<double> percent_diff;     // 100 (rate_A − rate_B) / rate_B; empty when f_B is 0
  KeywordDirection direction = KeywordDirection::equal;
};

// A group without tokens has no rates to compare: no keyword list at all
// rather than an empty one that would read as "nothing stands out".
enum class KeywordsFailure { target_without_tokens, reference_without_tokens };

struct KeywordList {
  std::vector<Keyword> keywords;
  std::uint64_t target_tokens = 0;     // N_A
  std::uint64_t reference_tokens = 0;  // N_B
  std::optional<KeywordsFailure> failure;
};

// Every type with f_A + f_B at least minimum_frequency: first those more
// frequent in the target, then those less frequent, each by G² descending,
// ties by type in code-point order; types with equal rates come last.
KeywordList keywords(const TypeCounts& target, const TypeCounts& reference,
                     std::uint64_t minimum_frequency = kDefaultKeywordMinimumFrequency);

// The names the headings give the two groups.
struct KeywordGroupNames {
  std::string target;
  std::string reference;
};

// Columns: TYPE; FREQUENCY and PER 1,000 TOKENS for A, then for B
// ("FREQUENCY (A: learners)"); LOG-LIKELIHOOD, P, P (BONFERRONI), LOG RATIO,
// %DIFF, DIRECTION ("+" or "−", empty for equal rates). Rounded as the
// comparison table rounds: rates, G², log ratio and %DIFF to 3 decimals,
// p-values to 4 significant digits. No rows when the list failed.
ReportTable keywords_table(const KeywordList& list, const KeywordGroupNames& names);

}  // namespace quorvel
