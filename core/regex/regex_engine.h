// Regex: one expression of a pattern file, compiled for PCRE2, and the
// matcher that finds its next match in a decoded text.
//
// The expression is written in the program's own dialect; the translator
// (regex_translator.h) turns it into an equivalent PCRE2 pattern or rejects it
// with a reason. Matching runs on the text's UTF-8 bytes. Walking a whole
// text (skipping ahead, time slicing, stopping, handing matches on) is the
// searcher's work (match_search.h), not the matcher's.
//
// Thread safety: a Regex is immutable once compiled and may be shared by any
// number of threads; a Matcher holds one thread's match state (PCRE2 match
// data, context and JIT stack) and belongs to that thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/failure.h"
#include "core/regex/regex_translator.h"

namespace quorvel {

struct SplitAlternation;

// Where one match lies, in bytes of the UTF-8 text, end exclusive.
struct ByteSpan {
  std::size_t start = 0;
  std::size_t end = 0;
};

class Regex {
 public:
  // Spans hold 32-bit code-point offsets: the searcher refuses a text longer
  // than this many code points instead of cutting its offsets short.
  static constexpr std::uint64_t kMaxTextCodePoints = std::numeric_limits<std::uint32_t>::max();

  // Compiles expression in case-sensitive or case-insensitive mode. The
  // failure's description says what is wrong and where, for the pattern
  // author ("nothing to repeat at position 3"). Throws bad_alloc when
  // memory runs out: that is no fault of the expression.
  //
  // A word list, such as thousands of words in \b(?:...)\b, too large for
  // one PCRE2 code is searched as a tree of its words
  // (SearchForm::word_tree); where the context before the words consumes
  // text, or a word is empty, and for any other alternation too large for
  // PCRE2, in parts that together give exactly its matches
  // (alternation_split.h).
  static Result<Regex> compile(std::string_view expression, bool case_sensitive);

  // From how many plain words a word list is searched as a tree of its
  // words, or compiled as a tree of common beginnings (alternation_split.h),
  // rather than as written.
  static constexpr std::size_t kFactoredListSize = 32;

  // As above with a chosen form for \w, \W, \b and \B instead of the
  // cheapest correct one for the linked PCRE2 (for tests and benchmarks).
  static Result<Regex> compile(std::string_view expression, bool case_sensitive,
                               WordClassForm word_form);

  // What lets a searcher pass over text where no match can start: every
  // match holds byte or other_case (the same byte, or a letter's other
  // case) and spans at most max_match_code_points code points. Given only
  // where that is certain, for an expression compiled whole, and where
  // PCRE2 knows no selective start of its own (a first character, or a
  // small set of first bytes: its own search for a start is faster then);
  // for a letter, only where PCRE2 knows nothing of the start at all.
  struct SkipHint {
    unsigned char byte;
    unsigned char other_case;
    std::uint64_t max_match_code_points;
  };
  const std::optional<SkipHint>& skip_hint() const;

  // False where matching runs on PCRE2's interpreter: the JIT could not
  // compile the expression (or one of its parts), or this build has no JIT
  // (a PCRE2 older than 10.46).
  bool uses_jit() const;

  // The memory the compiled expression holds (PCRE2's code and JIT code
  // and this object), for budgets.
  std::size_t memory_bytes() const;

  // How a search walks a text for the expression's matches.
  enum class SearchForm {
    whole,     // one PCRE2 code
    parts,     // parts that each search the text; the leftmost match of any wins
    word_tree  // a word list: a tree of its words, walked from each position where one may begin
  };
  SearchForm search_form() const;

  // The match state of one thread over one text.
  class Matcher {
   public:
    // text must be valid UTF-8 and outlive the matcher.
    Matcher(const Regex& regex, std::string_view text);
    ~Matcher();
    Matcher(Matcher&&) noexcept;
    Matcher& operator=(Matcher&&) noexcept;

    // The leftmost match that starts at or after from and at or before
    // last_start (both at character boundaries), or nullopt when none does.
    // This is one step of the iteration rule: after a match ending at e the
    // next step starts from e; right after an empty match at p it starts
    // from p with refuse_empty_at_from, so that only a non-empty match at p
    // is taken, or else the leftmost one after p.
    //
    // Also nullopt, with failure() set, when the attempt exceeds the
    // engine's backtracking or memory limits, so that a catastrophic pattern
    // ends the search instead of hanging it. (A plain optional, not a
    // Result: this runs once per match, millions of times a second.)
    std::optional<ByteSpan> find(std::size_t from, std::size_t last_start, bool refuse_empty_at_from);

    // Why the last find failed: what happened and where, naming neither
    // the expression nor the file (the caller knows both). Empty when it
    // did not fail.
    const std::optional<Failure>& failure() const;

   private:
    struct State;
    std::unique_ptr<State> state_;
  };

 private:
  struct Compiled;
  using Parts = std::vector<std::shared_ptr<const Compiled>>;

  // Whether the JIT compiles a code at once, or later, once it is kept.
  enum class Jit { now, later };
  // One PCRE2 code for expression; too_large tells a failure at PCRE2's
  // size limit from any other.
  static Result<std::shared_ptr<Compiled>> compile_whole(std::string_view expression, bool case_sensitive,
                                                         WordClassForm word_form, bool& too_large, Jit jit = Jit::now);
  static void compile_jit(Compiled& compiled);

  static std::optional<Parts> compile_word_list(const SplitAlternation& split, bool case_sensitive,
                                                WordClassForm word_form);

  struct WordTree;
  static std::shared_ptr<const WordTree> compile_word_tree(const SplitAlternation& split, bool case_sensitive,
                                                           WordClassForm word_form);

  explicit Regex(Parts parts, bool is_word_list = false, std::shared_ptr<const WordTree> word_tree = nullptr);

  Parts parts_;  // in the order of the alternatives they hold; none for a word tree
  bool is_word_list_;  // parts of plain words, none costly at any position
  std::shared_ptr<const WordTree> word_tree_;  // null unless the form is word_tree
};

// The PCRE2 release matching runs on, as PCRE2 names it ("10.46
// 2025-08-27"), for --version and About.
std::string pcre2_version_text();

}  // namespace quorvel
