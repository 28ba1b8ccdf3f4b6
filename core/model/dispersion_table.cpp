/*
 * Turns a snapshot's per-file counts into one row of cells per label. For each label the table
 * collects a FileCount from every file, hands them to compute_dispersion for the measures, and
 * writes the results through the rate, range and rounding helpers.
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

std::optional<FileCount> file_count_of(const SearchSnapshot& snapshot, const std::string& file,
                                       const std::string& label) {
  const FileSearchResult* found = snapshot.find_file(file);
  if (found == nullptr) return std::nullopt;
  return FileCount{found->words, found->count(label)};
}

ReportTable dispersion_table(const SearchSnapshot& snapshot, const std::vector<std::string>& labels) {
  ReportTable table;
  table.headings = {"PATTERN", "TOTAL", "PER 1,000 WORDS", "RANGE", "DP", "DPNORM"};
  // The headings are set before this return, so a snapshot without files still gives a headed
  // table.
  if (snapshot.empty()) return table;
  for (const std::string& label : labels) {
    std::vector<FileCount> files;
    files.reserve(snapshot.files().size());
    // The words are summed here for rate_cell, which multiplies by 1,000 last; Dispersion's own
    // rate multiplies first and could differ in its last binary digit.
    std::uint64_t words = 0;
    for (const auto& file : snapshot.files()) {
      files.push_back(FileCount{file->words, file->count(label)});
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
