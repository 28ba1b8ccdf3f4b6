// Splitting an expression at its top-level alternation, for word lists and
// other alternations too large or too slow for one PCRE2 code.
//
// A word list written as one alternation, \b(?:w1|...|wN)\b, passes PCRE2's
// limit on compiled size at a few thousand words, and PCRE2 tries its
// alternatives one by one at every position. Such an expression matches at
// each start position with the first alternative that succeeds there, so
// parts that keep the alternatives' order, searched together (the leftmost
// match first, the earlier part among equal starts), give exactly its
// matches. That holds only where the context around the alternation makes
// no choices of its own before it and no group refers across the parts, so
// only that shape is split.
//
// Thread safety: plain functions and immutable results.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

struct SplitAlternation {
  // The expression is head + alternatives joined by "|" + tail: head ends
  // with the group around the alternatives, "(?:" or one with flags such
  // as "(?i:" (a capturing group becomes "(?:": without back-references
  // its capture is seen nowhere), and holds no repeats outside look-arounds;
  // or head is the expression's flags and tail empty. Leading flags such as
  // (?i) stay in head.
  std::string head;
  std::vector<std::string_view> alternatives;  // views into the expression
  std::string tail;
  bool ignores_case = false;  // whether the alternatives are matched caselessly
  std::string flags;          // the expression's leading flags, also at the start of head

  // The expression of alternatives [first, last), with the same context.
  std::string part(std::size_t first, std::size_t last) const;

  // Whether every alternative is a plain word: ASCII letters, digits,
  // _ ' - and spaces.
  bool is_word_list() const;

  // Whether every alternative is literal text: plain word characters (as
  // above) or characters beyond ASCII, which the dialect takes as they are.
  bool is_literal_list() const;

  // The expression of the chosen alternatives (ascending indices) where
  // every alternative is a plain word, written as a tree of common
  // beginnings: who|whom|what becomes wh(?:o(?:|m)|at), and, where case is
  // ignored, Moses|mercy becomes M(?:oses|ercy). The order of the
  // alternatives is kept wherever two of them could match at one position,
  // so the matches are the same. Otherwise the alternatives as they are.
  std::string factored_part(std::span<const std::size_t> chosen) const;

  // The alternatives by their first character (case aside where case is
  // ignored), groups in the order they first appear, each in its order.
  // Alternatives of different groups never match at the same position, so
  // groups may be searched apart in any order. Empty where an alternative is
  // empty or not a plain word.
  std::vector<std::vector<std::size_t>> first_character_groups() const;

  // An expression whose matches begin at every position where some
  // alternative's match may begin: the context before the alternatives,
  // then one of their first characters in the same case mode (consumed, so
  // that the translator knows a word character follows a \b). Only where
  // the context consumes nothing does a match of the whole begin with its
  // alternative's first character, so only then does it tell where to
  // look for the alternatives (the caller checks: its matches then span
  // one character).
  // nullopt where an alternative is empty or not literal text.
  std::optional<std::string> start_expression() const;

  // What must match where an alternative's match ends, as an expression of
  // its own under the leading flags; empty where nothing follows the
  // alternatives.
  std::string tail_expression() const;
};

// nullopt unless expression is of that shape with at least two
// alternatives; and for expressions with back-references, comments under
// (?x), or unbalanced groups. case_sensitive is the mode the expression is
// compiled in.
std::optional<SplitAlternation> split_top_level_alternation(std::string_view expression, bool case_sensitive);

}  // namespace quorvel
