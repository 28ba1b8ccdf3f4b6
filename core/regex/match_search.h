// The searcher: walks one text for one Regex's matches, left to right and
// without overlap, and hands each to a sink, which says whether to go on.
//
// The searcher owns the walk (skipping text where no match can start, short
// calls into the engine so that a stop is heard, the code-point offsets);
// the Regex's matcher finds one match; the sink decides what to keep (every
// span, or only a count) and when that is too much. A prefilter's candidate
// ends, when given, narrow the starts tried without changing a span.
//
// Thread safety: search_text keeps its state to itself, so any number of
// threads may search with one Regex at once; each sink belongs to one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/base/failure.h"
#include "core/regex/match_span.h"
#include "core/regex/prefilter_candidates.h"
#include "core/regex/regex_engine.h"

namespace quorvel {

// What a sink answers to each match: go on, or stop the search, with the
// reason when stopping is a failure (the sink refused to keep more).
struct SinkVerdict {
  enum class Action { go_on, stop };
  Action action = Action::go_on;
  std::optional<Failure> reason;
};

// Keeps every span, appended to a list. Before the list grows by a mebibyte
// or more, asks growth_check with the bytes the grown list needs and the
// spans it holds; a failure it returns ends the search as the verdict's
// reason.
class SpanCollector final {
 public:
  using GrowthCheck = std::function<std::optional<Failure>(std::size_t bytes, std::size_t spans)>;
  explicit SpanCollector(SpanList& spans, GrowthCheck growth_check = {})
      : spans_(spans), growth_check_(std::move(growth_check)) {}

  SinkVerdict accept(MatchSpan span);

 private:
  SpanList& spans_;
  GrowthCheck growth_check_;
};

// Keeps only the number of matches: a text of any size costs no memory.
class MatchCounter final {
 public:
  SinkVerdict accept(MatchSpan) {
    ++count_;
    return {};
  }
  std::uint64_t count() const { return count_; }

 private:
  std::uint64_t count_ = 0;
};

// What the searcher did, for tests that show where it skips.
struct TextSearchCounters {
  std::uint64_t bytes_skipped = 0;  // start positions never handed to the engine
  std::uint64_t bytes_walked = 0;   // bytes walked back from a required byte
};

struct TextSearchOptions {
  // Asked before every call into the engine. Calls are kept short (the span
  // of start positions one call may try shrinks when calls turn slow), so a
  // true answer is heard within a fraction of a second whatever the
  // expression; the search then ends early without failure.
  std::function<bool()> should_stop;
  // Off only for tests that show the spans are the same either way.
  bool skip_where_no_match_can_start = true;
  TextSearchCounters* counters = nullptr;
  // Where a prefilter's scan says matches may end (prefilter.h): only
  // starts that reach one of them are tried. Null: every start is.
  const MatchEndCandidates* candidates = nullptr;
};

// How a walk over a text ended.
struct TextSearchEnd {
  enum class Reason {
    end_of_text,     // every match was handed on
    stop_requested,  // should_stop said so
    engine_gave_up,  // failure says why, as Regex::Matcher::find words it
    sink_stopped     // failure holds the sink's reason, if it gave one
  };
  Reason reason = Reason::end_of_text;
  std::optional<Failure> failure;
};

// Hands the span of every match in text to sink, in code points: after a
// match ending at e, the next starts at e or later; right after an empty
// match at p, only a non-empty match at p is taken, else the search goes on
// from p + 1. text must be valid UTF-8.
//
// The engine gives up on a match attempt that exceeds its limits, and the
// walk refuses a text longer than Regex::kMaxTextCodePoints (engine_gave_up
// with the reason). Made for SpanCollector and MatchCounter: a match at
// every position means millions of calls to accept, which inline.
template <typename Sink>
TextSearchEnd search_text(const Regex& regex, std::string_view text, Sink& sink,
                          const TextSearchOptions& options = {});

extern template TextSearchEnd search_text(const Regex&, std::string_view, SpanCollector&, const TextSearchOptions&);
extern template TextSearchEnd search_text(const Regex&, std::string_view, MatchCounter&, const TextSearchOptions&);

// Appends every span to spans: the engine's failure, if any (tests, tools).
std::optional<Failure> find_all(const Regex& regex, std::string_view text, SpanList& spans);

}  // namespace quorvel
