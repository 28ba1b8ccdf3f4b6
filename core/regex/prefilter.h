// Prefilter: one pass over a text for every expression of a pattern set.
//
// The expressions go into one Vectorscan database in prefilter mode, which
// reports a superset of the places where each expression's matches end.
// The searcher (match_search.h) then tries only the starts that can reach
// one of those ends, and PCRE2 still finds every match and its exact span.
//
// An expression is left to the plain search where the superset is not
// certain or the prefilter would not pay: it may match the empty string, its
// matches have no bounded width and may hold both a space and a line feed
// (either one bounds where a match starts), it holds a back-reference, or,
// under case folding, it names a character that Vectorscan's older Unicode
// tables do not know. A text that holds such a character (a letter or number of Unicode 8
// or later) is left to the plain search whole, and so is an expression whose
// candidates crowd the text.
//
// Thread safety: a Prefilter is immutable once built and may be shared by
// any number of threads; each scan makes its own scratch space and stream.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/regex/prefilter_candidates.h"

namespace quorvel {

class Prefilter {
 public:
  // Builds the database for expressions, written in the program's dialect
  // and compiled in the given case mode. Never fails: what the prefilter
  // cannot serve is left out, and with nothing to serve serves() is false
  // for every expression.
  static Prefilter build(const std::vector<std::string_view>& expressions, bool case_sensitive);

  Prefilter(Prefilter&&) noexcept;
  Prefilter& operator=(Prefilter&&) noexcept;
  ~Prefilter();

  // Whether scans give candidates for expression (its index in build).
  bool serves(std::size_t expression) const;
  std::size_t served_count() const;

  // The memory the database holds, for budgets.
  std::size_t memory_bytes() const;

  // False for a character that Vectorscan's tables may treat otherwise
  // than PCRE2's: a text that holds one is left to the plain search.
  static bool knows(char32_t c);

  // What a scan does with an expression whose candidates crowd the text.
  enum class Crowding {
    plain_search,  // leaves it to the plain search, which is faster then
    keep           // keeps every candidate (tests of the superset promise)
  };

  // Scans text once: for each expression of build, by index, where its
  // matches may end, or nullopt where the plain search must run (not
  // served, a character the prefilter's tables do not know, too many
  // candidates). text must be valid UTF-8.
  std::vector<std::optional<MatchEndCandidates>> scan(std::string_view text,
                                                      Crowding crowding = Crowding::plain_search) const;

 private:
  struct Database;
  explicit Prefilter(std::unique_ptr<Database> database);
  std::unique_ptr<Database> database_;
};

}  // namespace quorvel
