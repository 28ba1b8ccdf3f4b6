// Collocates of a label: the types that keep its matches (the nodes)
// company, counted in windows of tokens around each node and ranked by
// log-Dice, with MI, t-score and log-likelihood beside it. Plain functions
// of plain data; safe on any thread.
#pragma once

#include <cstdint>
#include <span>

#include "core/io/corpus_text.h"
#include "core/io/type_counts.h"
#include "core/model/report_table.h"
#include "core/regex/match_span.h"

namespace quorvel {

// L and R: how many token positions before and after a node its window holds.
struct CollocateWindow {
  unsigned before = 5;
  unsigned after = 5;
};

// One file's part of a label's collocates, or many files' merged.
struct CollocateCounts {
  // The type at each token position in the union of the nodes' windows:
  // count_of(t).frequency is O for t, tokens() is W.
  TypeCounts window_types;
  std::uint64_t nodes = 0;  // M

  void merge(const CollocateCounts& other);
};

// A node's window is the window.before tokens that end at or before its
// first character and the window.after tokens that start at or after its
// end, within the file. A token that overlaps any node is then taken out of
// every window, though it took its place among a neighbour's L or R. A
// position in two windows counts once. nodes are the label's matches in
// text, in any order.
CollocateCounts collocate_counts(const CorpusText& text, std::span<const MatchSpan> nodes, CollocateWindow window,
                                 TypeCase type_case);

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
