// Regex: one expression of a pattern file, compiled for PCRE2, and the loop
// that lists its matches in a decoded text.
//
// The expression is written in the program's own dialect; the translator
// (regex_translator.h) turns it into an equivalent PCRE2 pattern or rejects it
// with a reason. Matching runs on the text's UTF-8 bytes, and spans come out
// in code points.
//
// Thread safety: a Regex is immutable once compiled, so any number of threads
// may run find_all on the same Regex at once; each call keeps its match state
// (PCRE2 match data, context and JIT stack) to itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/failure.h"
#include "core/regex/match_span.h"
#include "core/regex/regex_translator.h"

namespace quorvel {

class Regex {
 public:
  // Spans hold 32-bit code-point offsets: find_all refuses a text longer
  // than this many code points instead of cutting its offsets short.
  static constexpr std::uint64_t kMaxTextCodePoints = std::numeric_limits<std::uint32_t>::max();

  // Compiles expression in case-sensitive or case-insensitive mode. The
  // failure's description says what is wrong and where, for the pattern
  // author ("nothing to repeat at position 3").
  static Result<Regex> compile(std::string_view expression, bool case_sensitive);

  // As above with a chosen form for \w, \W, \b and \B instead of the
  // cheapest correct one for the linked PCRE2 (for tests and benchmarks).
  static Result<Regex> compile(std::string_view expression, bool case_sensitive,
                               WordClassForm word_form);

  struct FindOptions {
    // Asked before every call into PCRE2. Calls are kept short (the span of
    // start positions one call may try shrinks when calls turn slow), so a
    // true answer is heard within a fraction of a second whatever the
    // expression. find_all then returns early without failure, and the spans
    // found so far are incomplete.
    std::function<bool()> should_stop;
    // Asked before the span list grows by at least a mebibyte, with the
    // bytes the grown list needs and its current size; a failure it returns
    // ends find_all with that failure.
    std::function<std::optional<Failure>(std::size_t bytes, std::size_t spans)> before_growth;
    // Where the expression needs a character that the text lacks, or has it
    // only far away, the engine skips ahead instead of trying every position.
    // The spans are the same either way; off only for tests that show it.
    bool skip_where_no_match_can_start = true;
  };

  // Appends the span of every match in text, left to right and without
  // overlap: after a match ending at e, the next search starts at e; right
  // after an empty match at p, only a non-empty match at p is taken, else
  // the search goes on from p + 1. text must be valid UTF-8.
  //
  // Fails when a match attempt exceeds the engine's backtracking limits, so
  // that a catastrophic pattern ends the search instead of hanging it, and
  // when text is longer than kMaxTextCodePoints. The description says what
  // happened and where, but names neither the expression nor the file: the
  // caller knows both.
  std::optional<Failure> find_all(std::string_view text, SpanList& spans, const FindOptions& options) const;
  std::optional<Failure> find_all(std::string_view text, SpanList& spans,
                                  const std::function<bool()>& should_stop = {}) const;

 private:
  struct Compiled;

  explicit Regex(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace quorvel
