/*
 * Turns judged matches into precision rows, then rows into a report table. precision_rows splits
 * the snapshot's files into parts, tallies each judgement under its label and part, and joins the
 * tallies with the search's counts. precision_table derives the precision, its interval and the
 * corrected counts from each row, leaving undefined values as empty cells.
 */
#include "core/model/precision.h"

#include <algorithm>
#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <map>
#include <unordered_map>

namespace quorvel {

std::optional<WilsonInterval> wilson_interval(std::uint64_t successes, std::uint64_t trials, double confidence) {
  if (trials == 0) return std::nullopt;
  // The confidence is two-sided, so half of what remains lies in each tail: 0.95 asks for the
  // 0.975 quantile, about 1.96.
  const double z = boost::math::quantile(boost::math::normal(), 0.5 + confidence / 2.0);
  const double n = static_cast<double>(trials);
  const double p = static_cast<double>(successes) / n;
  const double z2 = z * z;
  const double denominator = 1.0 + z2 / n;
  const double centre = (p + z2 / (2.0 * n)) / denominator;
  // With 8 successes in 10 trials the centre is about 0.717 and the half width about 0.227, giving
  // 0.490 to 0.943. The interval leans towards one half, and keeps a width even when p is 0 or 1.
  const double half_width = z / denominator * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n));
  // The exact bounds lie in [0, 1]; rounding could step just outside.
  return WilsonInterval{std::clamp(centre - half_width, 0.0, 1.0), std::clamp(centre + half_width, 0.0, 1.0)};
}

void PrecisionTally::add(Judgement judgement) {
  switch (judgement) {
    case Judgement::correct:
      ++correct;
      break;
    case Judgement::wrong:
      ++wrong;
      break;
    case Judgement::unsure:
      ++unsure;
      break;
  }
}

std::optional<double> PrecisionTally::precision() const {
  // Lines judged only unsure also end here, since they do not enter the divisor.
  if (correct + wrong == 0) return std::nullopt;
  return static_cast<double>(correct) / static_cast<double>(correct + wrong);
}

namespace {

std::uint64_t count_in(const SearchSnapshot& snapshot, const std::string& file, const std::string& label) {
  return snapshot.count(file, label);
}

std::vector<std::string> file_names_of(const SearchSnapshot& snapshot) {
  std::vector<std::string> names;
  for (const auto& file : snapshot.files()) names.push_back(file->file_name);
  return names;
}

// The parts a breakdown splits a label into, each with its files, in order.
std::vector<std::pair<std::string, std::vector<std::string>>> parts_of(const SearchSnapshot& snapshot,
                                                                       PrecisionBreakdown breakdown,
                                                                       const FileGrouping* grouping) {
  std::vector<std::pair<std::string, std::vector<std::string>>> parts;
  switch (breakdown) {
    case PrecisionBreakdown::label:
      // One nameless part holds every file, so the loops in precision_rows need no special case
      // for whole labels.
      parts.emplace_back("", file_names_of(snapshot));
      break;
    case PrecisionBreakdown::label_by_file:
      for (const std::string& file : file_names_of(snapshot)) parts.emplace_back(file, std::vector{file});
      break;
    case PrecisionBreakdown::label_by_group:
      if (grouping == nullptr) break;
      for (const FileGroup& group : grouping->groups) parts.emplace_back(group.name, group.file_names);
      break;
  }
  return parts;
}

}  // namespace

std::vector<PrecisionRow> precision_rows(const SearchSnapshot& snapshot, const std::vector<JudgedMatch>& judged,
                                         PrecisionBreakdown breakdown, const FileGrouping* grouping) {
  const auto parts = parts_of(snapshot, breakdown, grouping);
  std::unordered_map<std::string, std::size_t> part_of_file;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // A file listed in two parts has its judgements tallied under the first.
    for (const std::string& file : parts[i].second) part_of_file.emplace(file, i);
  }
  // label -> part -> tally
  std::map<std::string, std::map<std::size_t, PrecisionTally>> tallies;
  for (const JudgedMatch& match : judged) {
    const auto part = part_of_file.find(match.match.file);
    // Matches in files of no part, or of labels the snapshot lacks, are dropped before they can
    // create a tally.
    if (part == part_of_file.end() || std::find(snapshot.labels().begin(), snapshot.labels().end(), match.match.label) == snapshot.labels().end()) continue;
    tallies[match.match.label][part->second].add(match.judged.judgement);
  }

  std::vector<PrecisionRow> rows;
  for (const std::string& label : snapshot.labels()) {
    // For a label without judgements this inserts an empty map, so the lookups below find nothing.
    const auto& label_tallies = tallies[label];
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const auto tally = label_tallies.find(i);
      // A whole label keeps its row with a zero tally; a group or file without a judged line of
      // the label gets none.
      if (breakdown != PrecisionBreakdown::label && tally == label_tallies.end()) continue;
      PrecisionRow row{label, parts[i].first, 0, tally != label_tallies.end() ? tally->second : PrecisionTally{}};
      // The count covers every file of the part, including files in which nothing was judged.
      for (const std::string& file : parts[i].second) row.count += count_in(snapshot, file, label);
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

ReportTable precision_table(const std::vector<PrecisionRow>& rows, PrecisionBreakdown breakdown) {
  ReportTable table;
  table.headings = {"PATTERN"};
  if (breakdown == PrecisionBreakdown::label_by_group) table.headings.emplace_back("GROUP");
  if (breakdown == PrecisionBreakdown::label_by_file) table.headings.emplace_back("FILE");
  for (const char* heading :
       {"COUNT", "JUDGED", "CORRECT", "WRONG", "UNSURE", "PRECISION", "PRECISION LOW (95%)", "PRECISION HIGH (95%)",
        "CORRECTED COUNT (ESTIMATE)", "CORRECTED LOW (95%)", "CORRECTED HIGH (95%)"}) {
    table.headings.emplace_back(heading);
  }
  for (const PrecisionRow& row : rows) {
    std::vector<ReportCell> cells{row.label};
    // This cell matches the GROUP or FILE heading, so both must depend on the breakdown alike to
    // keep rows as long as the headings.
    if (breakdown != PrecisionBreakdown::label) cells.emplace_back(row.part);
    for (std::uint64_t whole : {row.count, row.tally.judged(), row.tally.correct, row.tally.wrong, row.tally.unsure}) {
      cells.emplace_back(DisplayValue::whole(whole));
    }
    const std::optional<double> precision = row.tally.precision();
    const std::optional<WilsonInterval> interval = row.tally.interval();
    // Scaling uses the unrounded fraction, so rounding happens once, in the cell. A count of 200
    // at precision 0.8 gives 160; an undefined fraction stays undefined.
    const auto scaled = [&](std::optional<double> fraction) -> std::optional<double> {
      if (!fraction) return std::nullopt;
      return static_cast<double>(row.count) * *fraction;
    };
    const std::optional<double> lower = interval ? std::optional(interval->lower) : std::nullopt;
    const std::optional<double> upper = interval ? std::optional(interval->upper) : std::nullopt;
    cells.push_back(rounded_cell(precision, 4));
    cells.push_back(rounded_cell(lower, 4));
    cells.push_back(rounded_cell(upper, 4));
    cells.push_back(rounded_cell(scaled(precision), 3));
    cells.push_back(rounded_cell(scaled(lower), 3));
    cells.push_back(rounded_cell(scaled(upper), 3));
    table.rows.push_back(std::move(cells));
  }
  return table;
}

}  // namespace quorvel
