// Regex: one expression of a pattern file, compiled for PCRE2, and the loop
// that lists its matches in a decoded text.
//
// The expression is written in the program's own dialect; the translator
// (regex_translator.h) turns it into an equivalent PCRE2 pattern or rejects it
// with a reason. Matching runs on the text's UTF-8 bytes, and spans come out
// in code points.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/analysis_state.h"
#include "core/failure.h"
#include "core/regex_translator.h"

namespace quorvel {

class Regex {
 public:
  // Compiles expression in case-sensitive or case-insensitive mode. The
  // failure's description says what is wrong and where, for the pattern
  // author ("nothing to repeat at position 3").
  static Result<Regex> compile(std::string_view expression, bool case_sensitive);

  // As above with a chosen form for \w, \W, \b and \B instead of the
  // cheapest correct one for the linked PCRE2 (for tests and benchmarks).
  static Result<Regex> compile(std::string_view expression, bool case_sensitive,
                               WordClassForm word_form);

  // Appends the span of every match in text, left to right and without
  // overlap: after a match ending at e, the next search starts at e; right
  // after an empty match at p, only a non-empty match at p is taken, else
  // the search goes on from p + 1. text must be valid UTF-8.
  //
  // Fails when a match attempt exceeds the engine's backtracking limits, so
  // that a catastrophic pattern ends the search instead of hanging it. The
  // description says what happened and where, but names neither the
  // expression nor the file: the caller knows both.
  //
  // The first call sets up match state that later calls reuse, so one Regex
  // object must not run find_all on two threads at once. Copies share the
  // compiled pattern (immutable) but not that state, so each thread can
  // work on its own copy.
  //
  // should_stop, when given, is asked before every match attempt: a slow
  // expression over a big file then ends as soon as its results are no
  // longer wanted (a new search started). It returns early without failure,
  // and the spans found so far are incomplete.
  std::optional<Failure> find_all(std::string_view text, SpanList& spans,
                                  const std::function<bool()>& should_stop = {}) const;

 private:
  struct Compiled;

  // Match data, match context and JIT stack of one Regex object.
  class MatchState {
   public:
    struct Resources;
    MatchState();
    MatchState(const MatchState&);  // starts empty: never shared
    MatchState(MatchState&&) noexcept;
    MatchState& operator=(const MatchState&);
    MatchState& operator=(MatchState&&) noexcept;
    ~MatchState();
    Resources& resources();

   private:
    std::unique_ptr<Resources> resources_;
  };

  explicit Regex(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

  std::shared_ptr<const Compiled> compiled_;
  mutable MatchState match_state_;
};

}  // namespace quorvel
