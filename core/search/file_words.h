// What a search gathers about one file's words while the file's text and
// spans are at hand: its types (for the word list and keywords), its labels'
// forms, one label's clusters and one label's collocate windows. Gathered on
// the search's threads, once per file, so that a search that keeps counts
// only (batch, a corpus larger than memory) still gives every word-based
// table without reading a file twice; the tables themselves are made from the
// merged counts in the model layer.
//
// Thread safety: the functions share no state; a finished FileWords may be
// read from any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/io/corpus_text.h"
#include "core/io/tokens.h"
#include "core/io/type_counts.h"
#include "core/regex/match_span.h"

namespace quorvel {

// L and R: how many token positions before and after a node its window holds.
struct CollocateWindow {
  unsigned before = 5;
  unsigned after = 5;
};

// One file's part of a label's collocates, or many files' merged.
struct CollocateCounts {
  // The type at each token position in the union of the nodes' windows:
  // count_of(t).frequency is O for t, tokens() is W.
  TypeCounts window_types;
  std::uint64_t nodes = 0;  // M

  void merge(const CollocateCounts& other);
  bool operator==(const CollocateCounts&) const = default;
};

// How many tokens a cluster takes before and after the form (0 to 4 each).
struct ClusterSpan {
  unsigned before = 0;
  unsigned after = 0;
};

// What to gather; labels by their index in the request's pattern set.
struct WordGathering {
  bool types = false;  // every token's type: the word list, keywords, collocates' F and N
  bool forms = false;  // every label's forms
  std::optional<std::size_t> clusters_of;
  ClusterSpan cluster_span;
  std::optional<std::size_t> collocates_of;
  CollocateWindow collocate_window;

  bool any() const { return types || forms || clusters_of || collocates_of; }
  // True when the label's spans are needed, even by a search that keeps
  // counts only.
  bool needs_spans_of(std::size_t label) const { return forms || clusters_of == label || collocates_of == label; }
};

// One file's share of what was asked; each member is empty when not asked.
struct FileWords {
  std::optional<TypeCounts> types;
  std::vector<TypeCounts> forms;  // by label index
  std::optional<TypeCounts> clusters;
  std::optional<CollocateCounts> collocates;
};

// Gathers what is asked from one file. spans_by_label holds a list for every
// label whose spans the gathering needs (needs_spans_of), and may hold null
// for the others.
FileWords gather_file_words(const CorpusText& text, std::span<const SpanList* const> spans_by_label,
                            const WordGathering& gathering, TypeCase type_case);

// A node's window is the window.before tokens that end at or before its
// first character and the window.after tokens that start at or after its
// end, within the file. A token that overlaps any node is then taken out of
// every window, though it took its place among a neighbour's L or R. A
// position in two windows counts once. nodes are the label's matches in
// text, in any order; tokens are text's (token_spans).
CollocateCounts collocate_counts(const CorpusText& text, std::span<const TokenSpan> tokens,
                                 std::span<const MatchSpan> nodes, CollocateWindow window, TypeCase type_case);
CollocateCounts collocate_counts(const CorpusText& text, std::span<const MatchSpan> nodes, CollocateWindow window,
                                 TypeCase type_case);

// The clusters of matches in text: each match's form (outer spaces dropped)
// with the span.before tokens that end at or before its first character and
// the span.after tokens that start at or after its end, as types, joined by
// single spaces. A match with fewer tokens on either side in the file gives
// none. For TypeCounts::of_file_types; tokens are text's (token_spans).
std::vector<std::string> cluster_types(const CorpusText& text, std::span<const TokenSpan> tokens,
                                       std::span<const MatchSpan> matches, ClusterSpan span, TypeCase type_case);
std::vector<std::string> cluster_types(const CorpusText& text, std::span<const MatchSpan> matches, ClusterSpan span,
                                       TypeCase type_case);

// The forms of matches in text (form_type of each match's text), for
// TypeCounts::of_file_types.
std::vector<std::string> form_types(const CorpusText& text, std::span<const MatchSpan> matches, TypeCase type_case);

}  // namespace quorvel
