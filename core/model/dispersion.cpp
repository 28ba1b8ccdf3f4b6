#include "core/model/dispersion.h"

#include <algorithm>
#include <cmath>

#include "core/model/display_values.h"

namespace quorvel {

Dispersion compute_dispersion(std::span<const FileCount> files) {
  Dispersion result;
  result.files = files.size();
  std::uint64_t total_words = 0;
  std::uint64_t smallest_file = files.empty() ? 0 : files.front().words;
  for (const FileCount& file : files) {
    result.total += file.count;
    total_words += file.words;
    smallest_file = std::min(smallest_file, file.words);
    if (file.count > 0) ++result.files_with_matches;
  }
  if (total_words == 0) return result;

  const double words = static_cast<double>(total_words);
  const double matches = static_cast<double>(result.total);
  result.per_thousand_words = 1000.0 * matches / words;
  if (result.total == 0) return result;

  double deviation = 0.0;
  for (const FileCount& file : files) {
    deviation += std::abs(static_cast<double>(file.count) / matches - static_cast<double>(file.words) / words);
  }
  // Rounding in the sum can push the measures a hair past their bounds.
  const double dp = std::clamp(deviation / 2.0, 0.0, 1.0);
  result.dp = dp;

  // 1 − smallest/W in whole numbers first, so that a single file gives
  // exactly 0 rather than a rounding residue.
  const std::uint64_t largest_possible_numerator = total_words - smallest_file;
  if (largest_possible_numerator > 0) {
    const double largest_possible_dp = static_cast<double>(largest_possible_numerator) / words;
    result.dp_norm = std::clamp(dp / largest_possible_dp, 0.0, 1.0);
  }
  return result;
}

}  // namespace quorvel
