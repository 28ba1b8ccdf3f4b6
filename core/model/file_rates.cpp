/*
 * Works out a label's rate in each file of two groups, and the quartiles of each group's rates.
 * label_file_rates calls rates_of once per group with the same scale. There the rates are also
 * gathered in a separate vector for quartiles to sort, so group.files keeps the order of the given
 * names.
 */
#include "core/model/file_rates.h"

#include <algorithm>
#include <cmath>

#include "core/model/display_values.h"

namespace quorvel {

std::optional<Quartiles> quartiles(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  // For 1, 2, 3, 10 and q = 0.25 the position is 0.75, so the result lies three quarters of the
  // way from 1 to 2: 1.75.
  const auto quantile = [&](double q) {
    const double position = static_cast<double>(values.size() - 1) * q;
    const auto below = static_cast<std::size_t>(std::floor(position));
    // With a single value, below + 1 would lie past the end.
    const std::size_t above = std::min(below + 1, values.size() - 1);
    const double fraction = position - static_cast<double>(below);
    return values[below] + (values[above] - values[below]) * fraction;
  };
  return Quartiles{quantile(0.25), quantile(0.5), quantile(0.75)};
}

namespace {

GroupRates rates_of(const SearchSnapshot& snapshot, const std::string& label, const std::vector<std::string>& files,
                    RateScale scale) {
  GroupRates group;
  std::vector<double> rates;
  for (const std::string& name : files) {
    const FileSearchResult* file = snapshot.find_file(name);
    // A skipped file is in neither list, so a group with no rated file gets an empty spread.
    if (file == nullptr || file->words == 0) continue;
    const double rate = per_thousand_words(file->count(label), static_cast<double>(file->words)) * rate_factor(scale);
    group.files.push_back({name, rate});
    rates.push_back(rate);
  }
  group.spread = quartiles(std::move(rates));
  return group;
}

}  // namespace

LabelFileRates label_file_rates(const SearchSnapshot& snapshot, const std::string& label,
                                const ComparedGroups& groups, RateScale scale) {
  return {label, rates_of(snapshot, label, groups.files_a, scale), rates_of(snapshot, label, groups.files_b, scale)};
}

}  // namespace quorvel
