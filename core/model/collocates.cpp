/*
 * Turns window counts into the ranked collocate table. Each type seen in a window is paired with
 * its corpus frequency, dropped if it misses a minimum, given its measures, then sorted and
 * rounded into cells.
 */
#include "core/model/collocates.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/model/collocation_measures.h"

namespace quorvel {

ReportTable collocates_table(const CollocateCounts& counts, const TypeCounts& corpus, CollocateMinimums minimums) {
  struct Row {
    std::string_view type;
    std::uint64_t observed, frequency;
    CollocationMeasures measures;
  };
  std::vector<Row> rows;
  for (const TypeEntry& entry : counts.window_types.entries()) {
    // A type the corpus counts do not know comes back with frequency 0, so any nonzero frequency
    // minimum drops it.
    const std::uint64_t frequency = corpus.count_of(entry.type).frequency;
    if (entry.count.frequency < minimums.cooccurrence || frequency < minimums.frequency) continue;
    // The braces fill O, W, F, N and M in that order. The row's type is a view into counts, so
    // counts must stay unchanged until the cells are built.
    rows.push_back({entry.type, entry.count.frequency, frequency,
                    collocation_measures({entry.count.frequency, counts.window_types.tokens(), frequency,
                                          corpus.tokens(), counts.nodes})});
  }
  // With O at least 1, log-Dice is always defined.
  std::sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
    if (*x.measures.log_dice != *y.measures.log_dice) return *x.measures.log_dice > *y.measures.log_dice;
    // Equal scores fall back to the type, so the order does not depend on the unordered entries().
    return x.type < y.type;
  });

  ReportTable table;
  table.headings = {"COLLOCATE", "IN WINDOWS", "FREQUENCY", "MI", "T-SCORE", "LOG-DICE", "LOG-LIKELIHOOD"};
  for (const Row& row : rows) {
    table.rows.push_back({
        std::string(row.type),
        DisplayValue::whole(row.observed),
        DisplayValue::whole(row.frequency),
        rounded_cell(row.measures.mutual_information, 3),
        rounded_cell(row.measures.t_score, 3),
        rounded_cell(row.measures.log_dice, 3),
        rounded_cell(row.measures.log_likelihood, 3),
    });
  }
  return table;
}

}  // namespace quorvel
