/*
 * Turns one file's tokens and match spans into counts of types, forms, clusters and collocates.
 * gather_file_words is the way in for a search: it cuts the text into tokens at most once and
 * hands them to the cluster and collocate functions, whose shorter overloads cut tokens for a
 * caller that has none. Spans are turned into byte offsets of the text before they are compared
 * with tokens. Nothing is shared between calls, so per-file results meet only in
 * CollocateCounts::merge.
 */
#include "core/search/file_words.h"

#include <algorithm>
#include <string_view>

namespace quorvel {

void CollocateCounts::merge(const CollocateCounts& other) {
  window_types.merge(other.window_types);
  nodes += other.nodes;
}

namespace {

std::string_view token_text(std::string_view utf8, const TokenSpan& token) {
  return utf8.substr(token.begin, token.end - token.begin);
}

}  // namespace

CollocateCounts collocate_counts(const CorpusText& text, std::span<const TokenSpan> tokens,
                                 std::span<const MatchSpan> nodes, CollocateWindow window, TypeCase type_case) {
  const std::string_view utf8 = text.utf8();
  // Windows and nodes are marked apart and compared only once every node is done, so the order of
  // nodes does not matter. With one token each side and nodes at tokens 2 and 3, the windows are
  // {1, 3} and {2, 4}; tokens 2 and 3 drop out as nodes, leaving 1 and 4.
  std::vector<bool> in_window(tokens.size(), false);
  std::vector<bool> in_node(tokens.size(), false);
  for (const MatchSpan& node : nodes) {
    const TokensAround around = tokens_around(tokens, text.byte_offset(node.start), text.byte_offset(node.end));
    // Both ends are cut to the file, and the min keeps the unsigned subtraction from wrapping. For
    // a node at token 2 of 10 with 5 and 5, the window is tokens 0 to 1 and 3 to 7.
    const std::size_t before_begin = around.before_end - std::min<std::size_t>(around.before_end, window.before);
    const std::size_t after_end = std::min(tokens.size(), around.after_begin + window.after);
    for (std::size_t i = before_begin; i < around.before_end; ++i) in_window[i] = true;
    for (std::size_t i = around.after_begin; i < after_end; ++i) in_window[i] = true;
    for (std::size_t i = around.before_end; i < around.after_begin; ++i) in_node[i] = true;
  }

  // Counted as they come, through one buffer: a list of the window's types
  // would hold a string for every position of every window at once.
  TypeCounts window_types = TypeCounts::of_file_types({});
  std::string type;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!in_window[i] || in_node[i]) continue;
    make_type(token_text(utf8, tokens[i]), type_case, type);
    window_types.add_in_file(type);
  }
  // Every node counts towards M, even one whose window holds no countable token.
  return {std::move(window_types), nodes.size()};
}

CollocateCounts collocate_counts(const CorpusText& text, std::span<const MatchSpan> nodes, CollocateWindow window,
                                 TypeCase type_case) {
  const std::vector<TokenSpan> tokens = token_spans(text.utf8());
  return collocate_counts(text, tokens, nodes, window, type_case);
}

std::vector<std::string> cluster_types(const CorpusText& text, std::span<const TokenSpan> tokens,
                                       std::span<const MatchSpan> matches, ClusterSpan span, TypeCase type_case) {
  const std::string_view utf8 = text.utf8();
  const auto append_tokens = [&](std::size_t first, std::size_t end, std::string& cluster) {
    for (std::size_t i = first; i < end; ++i) {
      if (!cluster.empty()) cluster += ' ';
      cluster += token_type(token_text(utf8, tokens[i]), type_case);
    }
  };

  std::vector<std::string> clusters;
  for (const MatchSpan& match : matches) {
    const std::size_t begin = text.byte_offset(match.start);
    const std::size_t end = text.byte_offset(match.end);
    const TokensAround around = tokens_around(tokens, begin, end);
    // Unlike a collocate window, a cluster is not shortened at the file's edge. The test also
    // guards the index arithmetic below: with span.before 2 and one token before the match,
    // before_end - span.before would wrap.
    if (around.before_end < span.before || tokens.size() - around.after_begin < span.after) continue;

    std::string cluster;
    append_tokens(around.before_end - span.before, around.before_end, cluster);
    const std::string whole_form = form_type(utf8.substr(begin, end - begin), type_case);
    std::string_view form = whole_form;
    // form is a view into whole_form, which must stay alive until the form is appended. A form of
    // one space becomes empty at the first test, and the second then finds nothing to remove.
    if (form.starts_with(' ')) form.remove_prefix(1);
    if (form.ends_with(' ')) form.remove_suffix(1);
    // An empty form adds no separator of its own, so "the" before and "cat" after give "the cat"
    // with a single space.
    if (!form.empty()) {
      if (!cluster.empty()) cluster += ' ';
      cluster += form;
    }
    append_tokens(around.after_begin, around.after_begin + span.after, cluster);
    clusters.push_back(std::move(cluster));
  }
  return clusters;
}

std::vector<std::string> cluster_types(const CorpusText& text, std::span<const MatchSpan> matches, ClusterSpan span,
                                       TypeCase type_case) {
  const std::vector<TokenSpan> tokens = token_spans(text.utf8());
  return cluster_types(text, tokens, matches, span, type_case);
}

std::vector<std::string> form_types(const CorpusText& text, std::span<const MatchSpan> matches, TypeCase type_case) {
  const std::string_view utf8 = text.utf8();
  std::vector<std::string> forms;
  forms.reserve(matches.size());
  for (const MatchSpan& match : matches) {
    const std::size_t begin = text.byte_offset(match.start);
    // One form per match, repeats included, since the caller counts them; outer spaces are not
    // trimmed here as they are for clusters.
    forms.push_back(form_type(utf8.substr(begin, text.byte_offset(match.end) - begin), type_case));
  }
  return forms;
}

FileWords gather_file_words(const CorpusText& text, std::span<const SpanList* const> spans_by_label,
                            const WordGathering& gathering, TypeCase type_case) {
  FileWords words;
  if (gathering.types) words.types = TypeCounts::of_file(text.utf8(), type_case);
  if (gathering.forms) {
    words.forms.reserve(spans_by_label.size());
    for (const SpanList* spans : spans_by_label) {
      // Forms are asked for every label, so no pointer in spans_by_label may be null here; the
      // position in the result is the label's index.
      words.forms.push_back(TypeCounts::of_file_types(form_types(text, *spans, type_case)));
    }
  }
  std::vector<TokenSpan> tokens;
  if (gathering.clusters_of || gathering.collocates_of) tokens = token_spans(text.utf8());
  if (gathering.clusters_of) {
    // The index must lie within spans_by_label and its list must not be null; neither is checked.
    const SpanList& matches = *spans_by_label[*gathering.clusters_of];
    words.clusters = TypeCounts::of_file_types(cluster_types(text, tokens, matches, gathering.cluster_span, type_case));
  }
  if (gathering.collocates_of) {
    const SpanList& nodes = *spans_by_label[*gathering.collocates_of];
    words.collocates = collocate_counts(text, tokens, nodes, gathering.collocate_window, type_case);
  }
  return words;
}

}  // namespace quorvel
