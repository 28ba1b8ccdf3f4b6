/*
 * Counts the types found near a label's matches and turns the counts into a ranked table.
 * collocate_counts works on one file: it marks token positions around every node, takes out the
 * nodes' own tokens and counts what remains. merge adds such per-file results together, and
 * collocates_table then sets the counts against those of the corpus, which supply each type's
 * overall frequency.
 */
#include "core/model/collocates.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/model/collocation_measures.h"

namespace quorvel {

void CollocateCounts::merge(const CollocateCounts& other) {
  window_types.merge(other.window_types);
  nodes += other.nodes;
}

CollocateCounts collocate_counts(const CorpusText& text, std::span<const MatchSpan> nodes, CollocateWindow window,
                                 TypeCase type_case) {
  const std::string_view utf8 = text.utf8();
  const std::vector<TokenSpan> tokens = token_spans(utf8);
  std::vector<bool> in_window(tokens.size(), false);
  std::vector<bool> in_node(tokens.size(), false);
  for (const MatchSpan& node : nodes) {
    const TokensAround around = tokens_around(tokens, text.byte_offset(node.start), text.byte_offset(node.end));
    // Near the file's start the window is cut short: with 2 tokens before the node and
    // window.before 5, min gives 2 and before_begin is 0, where a plain 2 - 5 would wrap.
    const std::size_t before_begin = around.before_end - std::min<std::size_t>(around.before_end, window.before);
    const std::size_t after_end = std::min(tokens.size(), around.after_begin + window.after);
    for (std::size_t i = before_begin; i < around.before_end; ++i) in_window[i] = true;
    for (std::size_t i = around.after_begin; i < after_end; ++i) in_window[i] = true;
    for (std::size_t i = around.before_end; i < around.after_begin; ++i) in_node[i] = true;
  }

  std::vector<std::string> types;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // Node tokens can be left out only now, when every node has been marked: a later node may
    // cover a token that an earlier node's window took in.
    if (in_window[i] && !in_node[i]) {
      types.push_back(token_type(utf8.substr(tokens[i].begin, tokens[i].end - tokens[i].begin), type_case));
    }
  }
  return {TypeCounts::of_file_types(types), nodes.size()};
}

ReportTable collocates_table(const CollocateCounts& counts, const TypeCounts& corpus, CollocateMinimums minimums) {
  struct Row {
    std::string_view type;
    std::uint64_t observed, frequency;
    CollocationMeasures measures;
  };
  std::vector<Row> rows;
  for (const TypeEntry& entry : counts.window_types.entries()) {
    const std::uint64_t frequency = corpus.count_of(entry.type).frequency;
    if (entry.count.frequency < minimums.cooccurrence || frequency < minimums.frequency) continue;
    rows.push_back({entry.type, entry.count.frequency, frequency,
                    collocation_measures({entry.count.frequency, counts.window_types.tokens(), frequency,
                                          corpus.tokens(), counts.nodes})});
  }
  // With O at least 1, log-Dice is always defined.
  std::sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
    if (*x.measures.log_dice != *y.measures.log_dice) return *x.measures.log_dice > *y.measures.log_dice;
    // Types are distinct, so this tie-break leaves no two rows equal and the order does not depend
    // on that of entries().
    return x.type < y.type;
  });

  ReportTable table;
  table.headings = {"COLLOCATE", "IN WINDOWS", "FREQUENCY", "MI", "T-SCORE", "LOG-DICE", "LOG-LIKELIHOOD"};
  for (const Row& row : rows) {
    table.rows.push_back({
        std::string(row.type),
        DisplayValue::whole(row.observed),
        DisplayValue::whole(row.frequency),
        rounded_cell(row.measures.mutual_information, 3),
        rounded_cell(row.measures.t_score, 3),
        rounded_cell(row.measures.log_dice, 3),
        rounded_cell(row.measures.log_likelihood, 3),
    });
  }
  return table;
}

}  // namespace quorvel
