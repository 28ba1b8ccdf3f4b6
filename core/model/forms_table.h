// The forms table: for each label, the distinct strings its matches caught
// (as form_type makes them), so that a researcher sees a pattern's precision
// at a glance; and a label's clusters, its forms with the tokens around
// them. A search gathers both per file (file_words.h). Plain functions of
// plain data; safe on any thread.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/io/type_counts.h"
#include "core/model/report_table.h"
#include "core/search/file_words.h"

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

// Columns: CLUSTER, FREQUENCY, RANGE ("3 / 20"); by frequency descending,
// then cluster in code-point order.
ReportTable clusters_table(const TypeCounts& clusters);

}  // namespace quorvel
