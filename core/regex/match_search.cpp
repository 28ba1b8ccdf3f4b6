#include "core/regex/match_search.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/base/coarse_clock.h"
#include "core/base/text.h"

namespace quorvel {

namespace {

// How many start positions one call into the engine may try. Calls are kept
// short so that should_stop is heard regularly whatever the expression: the
// first call tries one position (one attempt may take up to the match
// limit), the span doubles after every quick call up to kStartWindow bytes,
// and shrinks when a call takes longer than kSlowCall (an expression that
// backtracks heavily at every position).
constexpr std::size_t kStartWindow = 4096;
constexpr long long kSlowCallNanoseconds = 20'000'000;

// Span lists smaller than this grow without asking the growth check: asking
// costs a look at the system's memory figures.
constexpr std::size_t kGrowthCheckBytes = 1024 * 1024;

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Converts the byte offsets of successive matches to code-point offsets.
// Offsets only grow during one search, so the text is walked once.
class CodePointCounter {
 public:
  explicit CodePointCounter(std::string_view text) : text_(text) {}

  std::uint32_t at(std::size_t byte_offset) {
    code_points_ += count_code_points(text_.substr(bytes_, byte_offset - bytes_));
    bytes_ = byte_offset;
    return static_cast<std::uint32_t>(code_points_);
  }

 private:
  std::string_view text_;
  std::size_t bytes_ = 0;
  std::size_t code_points_ = 0;
};

// Where a match can start at the earliest, from a position that only grows:
// a match holds one of the hint's bytes and spans at most its width, so it
// starts at most width - 1 characters before the next occurrence of either
// byte. Each occurrence is walked back from once, and never past where the
// search already stands, so no byte is walked twice whatever the width.
class StartFinder {
 public:
  StartFinder(std::string_view text, const Regex::SkipHint& hint, TextSearchCounters* counters)
      : text_(text), hint_(hint), counters_(counters) {}

  // The byte offset of the next required byte at or after from
  // (text.size() when there is none), and the earliest start for it.
  struct Window {
    std::size_t first;
    std::size_t required_at;
  };
  Window next(std::size_t from) {
    const std::size_t required_at = next_required(from);
    if (required_at != walked_for_) {
      walked_for_ = required_at;
      walked_first_ = required_at;
      for (std::uint64_t back = hint_.max_match_code_points - 1; back > 0 && walked_first_ > from; --back) {
        do {
          --walked_first_;
        } while (walked_first_ > from && is_continuation_byte(text_[walked_first_]));
      }
      if (counters_) counters_->bytes_walked += required_at - walked_first_;
    }
    return {std::max(from, walked_first_), required_at};
  }

 private:
  std::size_t next_required(std::size_t from) {
    const std::size_t first = next_of(0, hint_.byte, from);
    if (hint_.other_case == hint_.byte) return first;
    return std::min(first, next_of(1, hint_.other_case, from));
  }

  // Each byte's own next occurrence is remembered, so a byte that is rare
  // is not searched for again at every occurrence of the other.
  std::size_t next_of(int which, unsigned char byte, std::size_t from) {
    std::size_t& known = next_[which];
    if (known != kUnknown && known >= from) return known;
    const void* found = from < text_.size() ? std::memchr(text_.data() + from, byte, text_.size() - from) : nullptr;
    known = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data()) : text_.size();
    return known;
  }

  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  std::string_view text_;
  Regex::SkipHint hint_;
  TextSearchCounters* counters_;
  std::size_t next_[2] = {kUnknown, kUnknown};
  std::size_t walked_for_ = kUnknown;
  std::size_t walked_first_ = 0;
};

// Where a match can start at the earliest, from a prefilter's candidate
// ends and a position that only grows: a match from there ends at the next
// candidate end or a later one, spans at most the widest match and holds no
// separator, so none starts before that end minus the width, nor at or
// before the last separator ahead of that end. Each end is passed once, and
// walked back from only as far as the search has not yet gone.
class CandidateFinder {
 public:
  CandidateFinder(std::string_view text, const MatchEndCandidates& candidates)
      : text_(text), candidates_(candidates) {}

  // The next candidate end at or after from and the earliest start for it;
  // nullopt when no end is left.
  std::optional<StartFinder::Window> next(std::size_t from) {
    const std::vector<std::uint32_t>& ends = candidates_.ends;
    while (next_ < ends.size() && ends[next_] < from) ++next_;
    if (next_ == ends.size()) return std::nullopt;
    const std::size_t end = ends[next_];
    std::size_t lowest = std::max(from, end > candidates_.max_match_bytes ? end - candidates_.max_match_bytes : 0);
    lowest = after_last_separator(lowest, end);
    std::size_t first = end;
    for (std::uint64_t back = candidates_.max_match_code_points; back > 0 && first > lowest; --back) {
      do {
        --first;
      } while (first > lowest && is_continuation_byte(text_[first]));
    }
    while (first < end && is_continuation_byte(text_[first])) ++first;
    return StartFinder::Window{first, end};
  }

 private:
  // Just after the last separator in [from, end), or from if none. A
  // separator is one byte in UTF-8, never part of another character.
  std::size_t after_last_separator(std::size_t from, std::size_t end) const {
    if (candidates_.separators.none()) return from;
    for (std::size_t at = end; at > from; --at) {
      const auto byte = static_cast<unsigned char>(text_[at - 1]);
      if (byte < candidates_.separators.size() && candidates_.separators[byte]) return at;
    }
    return from;
  }

  std::string_view text_;
  const MatchEndCandidates& candidates_;
  std::size_t next_ = 0;
};

}  // namespace

SinkVerdict SpanCollector::accept(MatchSpan span) {
  if (spans_.size() == spans_.capacity()) {
    const std::size_t grown = std::max<std::size_t>(1, spans_.capacity() * 2);
    if (growth_check_ && grown * sizeof(MatchSpan) >= kGrowthCheckBytes) {
      std::optional<Failure> refusal = growth_check_(grown * sizeof(MatchSpan), spans_.size());
      if (refusal) return {SinkVerdict::Action::stop, std::move(refusal)};
    }
    spans_.reserve(grown);
  }
  spans_.push_back(span);
  return {};
}

template <typename Sink>
TextSearchEnd search_text(const Regex& regex, std::string_view text, Sink& sink, const TextSearchOptions& options) {
  using Reason = TextSearchEnd::Reason;
  if (text.size() > Regex::kMaxTextCodePoints && count_code_points(text) > Regex::kMaxTextCodePoints) {
    return {Reason::engine_gave_up, Failure{"the text has more than " + std::to_string(Regex::kMaxTextCodePoints) +
                                            " characters, the most a match position can count"}};
  }
  const std::size_t length = text.size();
  // A prefilter that found no candidate has ruled out every match.
  if (options.candidates && options.candidates->ends.empty()) {
    if (options.counters) options.counters->bytes_skipped += length;
    return {};
  }
  Regex::Matcher matcher(regex, text);
  const auto next_character = [&](std::size_t pos) {
    while (pos < length && is_continuation_byte(text[pos])) ++pos;
    return pos;
  };
  std::optional<CandidateFinder> candidates;
  std::optional<StartFinder> starts;
  if (options.candidates) {
    candidates.emplace(text, *options.candidates);
  } else if (options.skip_where_no_match_can_start && regex.skip_hint()) {
    starts.emplace(text, *regex.skip_hint(), options.counters);
  }
  CodePointCounter code_points(text);
  std::size_t window = 1;
  long long previous_call_ended = coarse_now_nanoseconds();
  std::size_t start = 0;
  bool after_empty_match = false;  // an empty match ended at start
  while (start <= length) {
    if (options.should_stop && options.should_stop()) return {Reason::stop_requested, std::nullopt};
    // The first and last position this call may start a match at.
    std::size_t first = start;
    std::size_t last = length;
    if (starts || candidates) {
      std::optional<StartFinder::Window> found;
      if (candidates) {
        found = candidates->next(start);
      } else {
        found = starts->next(start);
        if (found->required_at >= length) found.reset();
      }
      if (!found) {
        if (options.counters) options.counters->bytes_skipped += length - start;
        break;
      }
      first = found->first;
      last = found->required_at;
      if (options.counters) options.counters->bytes_skipped += first - start;
    }
    last = std::min(last, first + window);
    const std::optional<ByteSpan> match = matcher.find(first, last, after_empty_match && first == start);
    // The time since the previous call ended: this call, and the little
    // bookkeeping before it.
    const long long call_ended = coarse_now_nanoseconds();
    const long long call_took = call_ended - previous_call_ended;
    previous_call_ended = call_ended;
    if (call_took > kSlowCallNanoseconds) {
      window = std::max<std::size_t>(1, window / 16);
    } else if (call_took == 0 && window < kStartWindow) {  // under the clock's resolution
      window *= 2;
    }
    if (!match) {
      if (matcher.failure()) return {Reason::engine_gave_up, matcher.failure()};
      if (last == length) break;
      // No match starts anywhere up to last: go on at the next character.
      start = next_character(last + 1);
      after_empty_match = false;
      continue;
    }
    const std::uint32_t match_start = code_points.at(match->start);
    SinkVerdict verdict = sink.accept({match_start, code_points.at(match->end)});
    if (verdict.action == SinkVerdict::Action::stop) return {Reason::sink_stopped, std::move(verdict.reason)};
    // Right after an empty match at p, an empty match at p is refused but a
    // non-empty one is taken; failing both, the engine goes on from p + 1
    // within the same call, just as a new search from there would.
    after_empty_match = match->start == match->end;
    start = match->end;
  }
  return {};
}

template TextSearchEnd search_text(const Regex&, std::string_view, SpanCollector&, const TextSearchOptions&);
template TextSearchEnd search_text(const Regex&, std::string_view, MatchCounter&, const TextSearchOptions&);

std::optional<Failure> find_all(const Regex& regex, std::string_view text, SpanList& spans) {
  SpanCollector collector(spans);
  TextSearchEnd end = search_text(regex, text, collector);
  return end.reason == TextSearchEnd::Reason::engine_gave_up ? std::move(end.failure) : std::nullopt;
}

}  // namespace quorvel
