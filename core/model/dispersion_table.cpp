/*
 * Turns the last search into one table row per label. Each label's counts are gathered file by
 * file and handed to compute_dispersion, and its measures become rounded cells. The rate and range
 * cells come from small functions that the header offers to other tables too.
 */
#include "core/model/dispersion_table.h"

#include <vector>

#include "core/model/dispersion.h"

namespace quorvel {

ReportCell rate_cell(std::uint64_t count, std::uint64_t words) {
  if (words == 0) return std::monostate{};
  return rounded_cell(per_thousand_words(count, static_cast<double>(words)), 3);
}

std::string range_text(std::uint64_t files_with, std::uint64_t files) {
  return std::to_string(files_with) + " / " + std::to_string(files);
}

std::optional<FileCount> file_count_of(const AnalysisState& state, const std::string& file, const std::string& label) {
  const auto* counts = state.results.find(file);
  if (counts == nullptr) return std::nullopt;
  const auto words = state.word_counts.find(file);
  const std::uint64_t* count = counts->find(label);
  // A missing word count becomes 0 here, not the 1 the display modes take, so such a file adds
  // matches but no words.
  return FileCount{words != state.word_counts.end() ? words->second : 0, count != nullptr ? *count : 0};
}

ReportTable dispersion_table(const AnalysisState& state) {
  ReportTable table;
  table.headings = {"PATTERN", "TOTAL", "PER 1,000 WORDS", "RANGE", "DP", "DPNORM"};
  if (state.results.empty()) return table;
  for (const auto& [label, expressions] : state.patterns) {
    std::vector<FileCount> files;
    files.reserve(state.results.size());
    // Dispersion does not carry W, which rate_cell needs to divide in the Ratio mode's order.
    std::uint64_t words = 0;
    for (const auto& [file_name, counts] : state.results) {
      // The name is a key of results, so the optional holds a value.
      files.push_back(*file_count_of(state, file_name, label));
      words += files.back().words;
    }
    const Dispersion dispersion = compute_dispersion(files);
    table.rows.push_back({
        label,
        DisplayValue::whole(dispersion.total),
        rate_cell(dispersion.total, words),
        range_text(dispersion.files_with_matches, dispersion.files),
        rounded_cell(dispersion.dp, 4),
        rounded_cell(dispersion.dp_norm, 4),
    });
  }
  return table;
}

}  // namespace quorvel
