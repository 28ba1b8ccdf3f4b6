// The word list: every type of a set of files with its frequency, range and
// rate per 1,000 tokens, as the window's Words tab shows it and batch writes
// it. Plain functions of plain data; safe on any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/io/type_counts.h"
#include "core/model/report_table.h"

namespace quorvel {

// The types of counts with at least minimum_frequency occurrences, by
// frequency descending, then type in code-point order: the order of the word
// list and of a label's forms.
std::vector<TypeEntry> by_frequency(const TypeCounts& counts, std::uint64_t minimum_frequency = 1);

// Columns: TYPE, FREQUENCY, RANGE ("3 / 20": files with the type of all
// files counted), PER 1,000 TOKENS (rounded to 3 decimals as the Ratio mode
// rounds). One row per type with at least minimum_frequency tokens, by
// frequency descending, then type in code-point order. The heading's totals
// are counts.tokens() and counts.types().
ReportTable word_list_table(const TypeCounts& counts, std::uint64_t minimum_frequency = 1);

}  // namespace quorvel
