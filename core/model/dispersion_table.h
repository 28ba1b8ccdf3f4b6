// The dispersion table: one row per label of the last search with its total,
// rate per 1,000 words, range, DP and DPnorm, as the window's Dispersion tab
// shows it and batch writes it. Plain functions of plain data; safe on any
// thread.
#pragma once

#include <optional>
#include <string>

#include "core/model/file_count.h"
#include "core/model/report_table.h"
#include "core/search/search_snapshot.h"

namespace quorvel {

// The words of file and the matches of label in it as the search counted
// them (0 matches when it has no count for the label); nullopt when the
// search did not cover file.
std::optional<FileCount> file_count_of(const SearchSnapshot& snapshot, const std::string& file,
                                       const std::string& label);

// count per 1,000 of words as the Ratio mode computes and rounds it, or an
// empty cell when words is 0.
ReportCell rate_cell(std::uint64_t count, std::uint64_t words);

// A range as every table writes it: "7 / 20", files with an occurrence of
// all files.
std::string range_text(std::uint64_t files_with, std::uint64_t files);

// Columns: PATTERN, TOTAL, PER 1,000 WORDS, RANGE ("7 / 20"), DP, DPNORM.
// Rows are labels (the pattern set loaded now), in order. The rate is rounded to 3 decimals as the Ratio mode
// rounds, DP and DPnorm to 4 (both lie in [0, 1], where 3 decimals hide the
// differences between well-spread labels); undefined measures are empty
// cells. No rows when the snapshot has no files.
ReportTable dispersion_table(const SearchSnapshot& snapshot, const std::vector<std::string>& labels);

}  // namespace quorvel
