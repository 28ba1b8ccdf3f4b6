// Precision estimates from judged matches: per label (or per label and
// group, per label and file) the judged lines, how many were correct, wrong
// or unsure, the precision correct / (correct + wrong) with its Wilson 95 %
// interval, and the label's count corrected by it, an estimate of how many
// of its matches are what the pattern means. Unsure lines stay out of the
// precision and are shown apart. Plain functions of plain data; safe on any
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/file_metadata.h"
#include "core/model/judgements.h"
#include "core/model/report_table.h"
#include "core/search/search_snapshot.h"

namespace quorvel {

struct WilsonInterval {
  double lower = 0.0;
  double upper = 0.0;
};

// The Wilson score interval for successes out of trials at the two-sided
// confidence given; nullopt when trials is 0.
std::optional<WilsonInterval> wilson_interval(std::uint64_t successes, std::uint64_t trials, double confidence = 0.95);

struct PrecisionTally {
  std::uint64_t correct = 0;
  std::uint64_t wrong = 0;
  std::uint64_t unsure = 0;

  std::uint64_t judged() const { return correct + wrong + unsure; }
  void add(Judgement judgement);
  // correct / (correct + wrong); nullopt when no line was judged correct or
  // wrong.
  std::optional<double> precision() const;
  std::optional<WilsonInterval> interval() const { return wilson_interval(correct, correct + wrong); }
};

// How finely the precision table splits each label.
enum class PrecisionBreakdown { label, label_by_group, label_by_file };

struct PrecisionRow {
  std::string label;
  std::string part;         // the group or file; empty for a whole label
  std::uint64_t count = 0;  // the label's matches in the part, as the search counted them
  PrecisionTally tally;
};

// The rows of the precision table from the judgements that still name a
// match (JudgementMatching::found) and the counts of the state's last
// search. By label: a row per label of the pattern set, in order, judged or
// not. By group (grouping required, else no rows) or file: per label, a row
// for each group or file, in order, that holds a judged line of it. Files
// of no group stay out of the group rows; judgements of labels the pattern
// set no longer has are left out.
std::vector<PrecisionRow> precision_rows(const SearchSnapshot& snapshot, const std::vector<JudgedMatch>& judged,
                                         PrecisionBreakdown breakdown, const FileGrouping* grouping = nullptr);

// Columns: PATTERN; GROUP or FILE when broken down; COUNT, JUDGED, CORRECT,
// WRONG, UNSURE; PRECISION, PRECISION LOW (95%), PRECISION HIGH (95%),
// rounded to 4 decimals as DP is; CORRECTED COUNT (ESTIMATE), CORRECTED LOW
// (95%), CORRECTED HIGH (95%): the count times the precision and times each
// bound, rounded to 3 decimals as rates are. Without a line judged correct
// or wrong the precision and corrected cells are empty.
ReportTable precision_table(const std::vector<PrecisionRow>& rows, PrecisionBreakdown breakdown);

}  // namespace quorvel
