// Dispersion: how evenly one label's matches spread over the files of the
// last search, beside its total and its rate per 1,000 words.
//
// Pure functions of their arguments; safe for concurrent use by multiple
// threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/model/file_count.h"

namespace quorvel {

struct Dispersion {
  std::uint64_t total = 0;                   // C, the matches in all files
  std::optional<double> per_thousand_words;  // 1000·C/W; empty when W is 0
  std::size_t files_with_matches = 0;        // the range: files with a count above 0
  std::size_t files = 0;                     // n, every file given (0-word files too)
  // DP (Gries 2008): 0 for matches spread exactly in proportion to the files'
  // sizes, approaching 1 as they crowd into one small file. Empty when C or W
  // is 0.
  std::optional<double> dp;
  // DP divided by its largest possible value, 1 − (smallest file's share of
  // W) (Lijffijt & Gries 2012). Also empty for a single file, where that
  // largest value is 0.
  std::optional<double> dp_norm;
};

// The dispersion of one label over files, in any order. A file of 0 words
// counts: its expected share of the matches is 0.
Dispersion compute_dispersion(std::span<const FileCount> files);

}  // namespace quorvel
