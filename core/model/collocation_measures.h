// The association measures of a collocate with a label's matches (its
// nodes): mutual information, t-score, log-Dice and log-likelihood, as pure
// functions of the counts. Safe on any thread.
#pragma once

#include <cstdint>
#include <optional>

namespace quorvel {

struct CollocationCounts {
  std::uint64_t observed = 0;   // O: positions in the nodes' windows holding the collocate
  std::uint64_t window = 0;     // W: distinct token positions in the nodes' windows
  std::uint64_t frequency = 0;  // F: the collocate's tokens in the corpus
  std::uint64_t tokens = 0;     // N: the corpus's tokens
  std::uint64_t nodes = 0;      // M: the label's matches
};

// Each is empty where it is undefined (no co-occurrence, no tokens); none
// is ever NaN or infinite. With E = W·F/N:
//   MI = log2(O/E); t-score = (O − E)/√O; log-Dice = 14 + log2(2·O/(M + F));
//   G² = 2 Σ O ln(O/E) over the 2×2 table [O, W − O; F − O, N − W − F + O],
//   each cell's E its row total times its column total over N, 0·ln 0 = 0.
// The counts must fit together: O ≤ W, O ≤ F, W ≤ N, F ≤ N and
// W + F − O ≤ N.
struct CollocationMeasures {
  std::optional<double> mutual_information;
  std::optional<double> t_score;
  std::optional<double> log_dice;
  std::optional<double> log_likelihood;
};

CollocationMeasures collocation_measures(const CollocationCounts& counts);

}  // namespace quorvel
