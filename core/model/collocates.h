// Collocates of a label: the types that keep its matches (the nodes)
// company, counted in windows of tokens around each node (file_words.h) and
// ranked by log-Dice, with MI, t-score and log-likelihood beside it. Plain functions
// of plain data; safe on any thread.
#pragma once

#include <cstdint>
#include <span>

#include "core/io/type_counts.h"
#include "core/model/report_table.h"
#include "core/search/file_words.h"

namespace quorvel {

struct CollocateMinimums {
  std::uint64_t cooccurrence = 3;  // O
  std::uint64_t frequency = 3;     // F
};

// Columns: COLLOCATE, IN WINDOWS (O), FREQUENCY (F, in the corpus), MI,
// T-SCORE, LOG-DICE, LOG-LIKELIHOOD, the measures rounded to 3 decimals.
// corpus holds every token of the searched files in the same case mode
// (F and N). Types with O and F at least the minimums, by log-Dice
// descending, then type in code-point order.
ReportTable collocates_table(const CollocateCounts& counts, const TypeCounts& corpus, CollocateMinimums minimums);

}  // namespace quorvel
