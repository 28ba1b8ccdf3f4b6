// The forms table: for each label, the distinct strings its matches caught
// (as form_type makes them), so that a researcher sees a pattern's precision
// at a glance; and a label's clusters, its forms with the tokens around
// them. Plain functions of plain data; safe on any thread.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/io/corpus_text.h"
#include "core/io/type_counts.h"
#include "core/model/report_table.h"
#include "core/regex/match_span.h"

namespace quorvel {

// A label's forms counted over the files of a search, one
// TypeCounts::of_file_types per file merged (a file without a match too, so
// that files() is the search's files).
struct LabelForms {
  std::string label;
  TypeCounts forms;
};

// Columns: PATTERN, FORM, FREQUENCY, RANGE ("3 / 20"), % OF MATCHES (the
// form's share of the label's matches, rounded to 3 decimals). Labels in the
// order given, each one's forms by frequency descending, then form in
// code-point order; a label without matches has no rows.
ReportTable forms_table(std::span<const LabelForms> labels);

// How many tokens a cluster takes before and after the form (0 to 4 each).
struct ClusterSpan {
  unsigned before = 0;
  unsigned after = 0;
};

// The clusters of matches in text: each match's form (outer spaces dropped)
// with the span.before tokens that end at or before its first character and
// the span.after tokens that start at or after its end, as types, joined by
// single spaces. A match with fewer tokens on either side in the file gives
// none. For TypeCounts::of_file_types.
std::vector<std::string> cluster_types(const CorpusText& text, std::span<const MatchSpan> matches, ClusterSpan span,
                                       TypeCase type_case);

// Columns: CLUSTER, FREQUENCY, RANGE ("3 / 20"); by frequency descending,
// then cluster in code-point order.
ReportTable clusters_table(const TypeCounts& clusters);

}  // namespace quorvel
