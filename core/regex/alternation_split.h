// Splitting an expression at its top-level alternation, for expressions too
// large for PCRE2.
//
// A word list written as one alternation, \b(?:w1|...|wN)\b, passes PCRE2's
// limit on compiled size at a few thousand words. Such an expression matches
// at each start position with the first alternative that succeeds there, so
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
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

struct SplitAlternation {
  // The expression is head + "(?:" + alternatives joined by "|" + ")" + tail
  // (head and tail without groups or, in the head, repeats; leading flags
  // such as (?i) stay in head), or flags + the alternatives at top level.
  std::string head;
  std::vector<std::string_view> alternatives;  // views into the expression
  std::string tail;

  // The expression of alternatives [first, last), with the same context.
  std::string part(std::size_t first, std::size_t last) const;

  // The same, but where every alternative is a plain word (ASCII letters,
  // digits, _ ' - and spaces) written as a tree of common beginnings:
  // who|whom|what becomes wh(?:o(?:|m)|at). PCRE2 tries alternatives one by
  // one, so a list of thousands of words otherwise costs thousands of tries
  // at every position. The order of the alternatives is kept wherever two
  // of them could match at one position, so the matches are the same.
  std::string factored_part(std::size_t first, std::size_t last) const;
};

// nullopt unless expression is of that shape with at least two
// alternatives; and for expressions with back-references, comments under
// (?x), or unbalanced groups.
std::optional<SplitAlternation> split_top_level_alternation(std::string_view expression);

}  // namespace quorvel
