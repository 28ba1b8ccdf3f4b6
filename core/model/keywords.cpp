/*
 * Finds the types whose frequency differs between a target and a reference group, and lays them
 * out as a table. keywords pairs each type's two counts and passes them through keyword_of for the
 * statistics; the Bonferroni adjustment and the sort wait until the list is complete.
 * keywords_table then only formats that list, taking its rates from the token totals stored with
 * it.
 */
#include "core/model/keywords.h"

#include <algorithm>
#include <tuple>

#include "core/model/dispersion_table.h"
#include "core/model/group_comparison.h"

namespace quorvel {
namespace {

// f_A / N_A against f_B / N_B, compared exactly as f_A · N_B against
// f_B · N_A: doubles would call two equal rates of large counts unequal.
KeywordDirection direction_of(std::uint64_t f_a, std::uint64_t n_a, std::uint64_t f_b, std::uint64_t n_b) {
  // The cast comes before the multiplication, so the product of two 64-bit counts always fits. 1
  // of 3 against 2 of 6 gives 6 and 6, hence equal.
  const unsigned __int128 a = static_cast<unsigned __int128>(f_a) * n_b;
  const unsigned __int128 b = static_cast<unsigned __int128>(f_b) * n_a;
  if (a > b) return KeywordDirection::higher_in_target;
  if (a < b) return KeywordDirection::lower_in_target;
  return KeywordDirection::equal;
}

Keyword keyword_of(std::string_view type, std::uint64_t f_a, std::uint64_t n_a, std::uint64_t f_b, std::uint64_t n_b) {
  Keyword keyword;
  keyword.type = std::string(type);
  keyword.target_frequency = f_a;
  keyword.reference_frequency = f_b;
  // Both groups have tokens and the type occurs in one: every figure is defined.
  const PooledTest test = pooled_test(f_a, n_a, f_b, n_b);
  keyword.log_likelihood = *test.log_likelihood;
  keyword.p = *test.log_likelihood_p;
  keyword.log_ratio = *test.log_ratio;
  // The reference rate is the divisor, so a type absent from the reference gets no percentage. 30
  // of 1,000 against 20 of 1,000 gives 50; a type absent from the target gives -100.
  if (f_b > 0) {
    const double rate_a = static_cast<double>(f_a) / static_cast<double>(n_a);
    const double rate_b = static_cast<double>(f_b) / static_cast<double>(n_b);
    keyword.percent_diff = 100.0 * (rate_a - rate_b) / rate_b;
  }
  keyword.direction = direction_of(f_a, n_a, f_b, n_b);
  return keyword;
}

const char* direction_text(KeywordDirection direction) {
  switch (direction) {
    case KeywordDirection::higher_in_target: return "+";
    case KeywordDirection::lower_in_target: return "\u2212";
    case KeywordDirection::equal: break;
  }
  return "";
}

}  // namespace

KeywordList keywords(const TypeCounts& target, const TypeCounts& reference, std::uint64_t minimum_frequency) {
  KeywordList list;
  list.target_tokens = target.tokens();
  list.reference_tokens = reference.tokens();
  // Without tokens on both sides pooled_test returns empty figures, which keyword_of would
  // dereference. When both groups are empty, the target is the one reported.
  if (list.target_tokens == 0) {
    list.failure = KeywordsFailure::target_without_tokens;
    return list;
  }
  if (list.reference_tokens == 0) {
    list.failure = KeywordsFailure::reference_without_tokens;
    return list;
  }

  const auto consider = [&](std::string_view type, std::uint64_t f_a, std::uint64_t f_b) {
    // The minimum applies to both groups together: 3 and 2 pass a minimum of 5.
    if (f_a + f_b < minimum_frequency) return;
    list.keywords.push_back(keyword_of(type, f_a, list.target_tokens, f_b, list.reference_tokens));
  };
  for (const TypeEntry& entry : target.entries()) {
    consider(entry.type, entry.count.frequency, reference.count_of(entry.type).frequency);
  }
  for (const TypeEntry& entry : reference.entries()) {
    // Types that occur in the target were considered in the first loop; taking them again would
    // list them twice and inflate the number of tests.
    if (target.count_of(entry.type).frequency == 0) consider(entry.type, 0, entry.count.frequency);
  }

  // The number of tests is the final length of the list, so types below the minimum do not count.
  // With 40 keywords, a p of 0.001 becomes 0.04.
  for (Keyword& keyword : list.keywords) keyword.p_bonferroni = bonferroni_adjusted(keyword.p, list.keywords.size());
  // The enum's order is the table's: "+" rows, then "−" rows, then equal rates.
  std::sort(list.keywords.begin(), list.keywords.end(), [](const Keyword& x, const Keyword& y) {
    // log_likelihood is swapped between the two sides, which sorts it descending while direction
    // and type ascend. The type settles ties, so the order does not depend on how the entries came
    // in.
    return std::tie(x.direction, y.log_likelihood, x.type) < std::tie(y.direction, x.log_likelihood, y.type);
  });
  return list;
}

ReportTable keywords_table(const KeywordList& list, const KeywordGroupNames& names) {
  ReportTable table;
  table.headings.push_back("TYPE");
  // Gives headings such as "FREQUENCY (A: name)", the target's pair first. The cells below must
  // keep this order.
  for (const auto& [letter, name] : {std::pair{"A", &names.target}, std::pair{"B", &names.reference}}) {
    const std::string group = std::string(" (") + letter + ": " + *name + ")";
    table.headings.push_back("FREQUENCY" + group);
    table.headings.push_back("PER 1,000 TOKENS" + group);
  }
  for (const char* heading : {"LOG-LIKELIHOOD", "P", "P (BONFERRONI)", "LOG RATIO", "%DIFF", "DIRECTION"}) {
    table.headings.push_back(heading);
  }

  table.rows.reserve(list.keywords.size());
  for (const Keyword& keyword : list.keywords) {
    table.rows.push_back({
        keyword.type,
        DisplayValue::whole(keyword.target_frequency),
        rate_cell(keyword.target_frequency, list.target_tokens),
        DisplayValue::whole(keyword.reference_frequency),
        rate_cell(keyword.reference_frequency, list.reference_tokens),
        rounded_cell(keyword.log_likelihood, 3),
        significant_cell(keyword.p, 4),
        significant_cell(keyword.p_bonferroni, 4),
        rounded_cell(keyword.log_ratio, 3),
        rounded_cell(keyword.percent_diff, 3),
        std::string(direction_text(keyword.direction)),
    });
  }
  return table;
}

}  // namespace quorvel
