#include "core/model/collocation_measures.h"

#include <algorithm>
#include <cmath>

#include "core/model/group_comparison.h"

namespace quorvel {

CollocationMeasures collocation_measures(const CollocationCounts& counts) {
  CollocationMeasures measures;
  if (counts.tokens == 0 || counts.observed == 0) return measures;

  const double o = static_cast<double>(counts.observed);
  const double w = static_cast<double>(counts.window);
  const double f = static_cast<double>(counts.frequency);
  const double n = static_cast<double>(counts.tokens);
  const double expected = w * f / n;

  measures.mutual_information = std::log2(o / expected);
  measures.t_score = (o - expected) / std::sqrt(o);
  measures.log_dice = 14.0 + std::log2(2.0 * o / (static_cast<double>(counts.nodes) + f));

  // Rows: inside a window or not; columns: the collocate or another type.
  const double observed_cells[2][2] = {{o, w - o}, {f - o, n - w - f + o}};
  const double row_totals[2] = {w, n - w};
  const double column_totals[2] = {f, n - f};
  double sum = 0.0;
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 2; ++column) {
      sum += log_likelihood_term(observed_cells[row][column], row_totals[row] * column_totals[column] / n);
    }
  }
  // Rounding can leave a hair below 0 when O is just what chance gives.
  measures.log_likelihood = std::max(0.0, 2.0 * sum);
  return measures;
}

}  // namespace quorvel
