/*
 * Builds report tables from counted types, and the cluster strings that one of them counts.
 * cluster_types turns the matches in one text into strings; once these are counted over the files
 * as TypeCounts, clusters_table lays them out. forms_table needs no such step, as its labels
 * arrive with their counts.
 */
#include "core/model/forms_table.h"

#include "core/model/dispersion_table.h"
#include "core/model/word_list.h"

namespace quorvel {

ReportTable forms_table(std::span<const LabelForms> labels) {
  ReportTable table;
  table.headings = {"PATTERN", "FORM", "FREQUENCY", "RANGE", "% OF MATCHES"};
  for (const LabelForms& label : labels) {
    // This is 0 for a label without matches, but the loop below then has no form to divide for. A
    // form with 3 of 8 matches gets 37.5.
    const double matches = static_cast<double>(label.forms.tokens());
    for (const TypeEntry& form : by_frequency(label.forms)) {
      table.rows.push_back({
          label.label,
          std::string(form.type),
          DisplayValue::whole(form.count.frequency),
          range_text(form.count.files, label.forms.files()),
          rounded_cell(100.0 * static_cast<double>(form.count.frequency) / matches, 3),
      });
    }
  }
  return table;
}

std::vector<std::string> cluster_types(const CorpusText& text, std::span<const MatchSpan> matches, ClusterSpan span,
                                       TypeCase type_case) {
  const std::string_view utf8 = text.utf8();
  const std::vector<TokenSpan> tokens = token_spans(utf8);
  const auto append_tokens = [&](std::size_t first, std::size_t end, std::string& cluster) {
    for (std::size_t i = first; i < end; ++i) {
      if (!cluster.empty()) cluster += ' ';
      cluster += token_type(utf8.substr(tokens[i].begin, tokens[i].end - tokens[i].begin), type_case);
    }
  };

  std::vector<std::string> clusters;
  for (const MatchSpan& match : matches) {
    const std::size_t begin = text.byte_offset(match.start);
    const std::size_t end = text.byte_offset(match.end);
    const TokensAround around = tokens_around(tokens, begin, end);
    // The counts are unsigned, so this must come before the subtraction below: with before_end 1
    // and span.before 2, the first index would wrap round to a huge number.
    if (around.before_end < span.before || tokens.size() - around.after_begin < span.after) continue;

    std::string cluster;
    append_tokens(around.before_end - span.before, around.before_end, cluster);
    const std::string whole_form = form_type(utf8.substr(begin, end - begin), type_case);
    // A view into whole_form, which must therefore stay alive until the append. A form of one
    // space is empty after the first removal, and the cluster is then its neighbours alone.
    std::string_view form = whole_form;
    if (form.starts_with(' ')) form.remove_prefix(1);
    if (form.ends_with(' ')) form.remove_suffix(1);
    if (!form.empty()) {
      if (!cluster.empty()) cluster += ' ';
      cluster += form;
    }
    append_tokens(around.after_begin, around.after_begin + span.after, cluster);
    // Equal clusters are kept as repeats, one per match.
    clusters.push_back(std::move(cluster));
  }
  return clusters;
}

ReportTable clusters_table(const TypeCounts& clusters) {
  ReportTable table;
  table.headings = {"CLUSTER", "FREQUENCY", "RANGE"};
  for (const TypeEntry& cluster : by_frequency(clusters)) {
    table.rows.push_back({
        std::string(cluster.type),
        DisplayValue::whole(cluster.count.frequency),
        range_text(cluster.count.files, clusters.files()),
    });
  }
  return table;
}

}  // namespace quorvel
