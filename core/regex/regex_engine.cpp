#include "core/regex/regex_engine.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "core/regex/pcre2_handles.h"

#include "core/base/text.h"

namespace quorvel {

namespace {

std::string pcre2_error_text(int error_code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(error_code, buffer, sizeof buffer);
  if (length < 0) return "error " + std::to_string(error_code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// Backtracking budget of one match attempt. PCRE2's default (10 million) is
// kept: a catastrophic expression such as (\w+\s?)+$ gives up within a
// second, while ordinary expressions never come near it.
constexpr std::uint32_t kMatchLimit = 10'000'000;
// Budgets of the interpreter, which runs only where the JIT is unavailable.
constexpr std::uint32_t kDepthLimit = 2'000'000;
constexpr PCRE2_SIZE kHeapLimitKibibytes = 512 * 1024;

// The JIT first runs on its small default stack. A group repeated over a
// long stretch of text, such as (?:.|\n)* over a whole file, needs about 32
// bytes of stack per repetition; for those a large stack is made on demand,
// enough for about eight million repetitions. It is only reserved address
// space until used.
constexpr std::size_t kLargeJitStackStart = 1024 * 1024;
constexpr std::size_t kLargeJitStackMax = 256 * 1024 * 1024;

// Converts the byte offsets of successive matches to code-point offsets.
// Offsets only grow during one find_all, so the text is walked once.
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

std::string describe_match_error(int error_code, std::uint32_t code_point_offset) {
  const std::string where = " (match attempt from code point " + std::to_string(code_point_offset) + ")";
  switch (error_code) {
    case PCRE2_ERROR_MATCHLIMIT:
      return "the expression backtracks too much and matching gave up" + where +
             "; nested repetitions such as (a+)+ are the usual cause";
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT:
    case PCRE2_ERROR_NOMEMORY:
      return "the match needs too much memory and matching gave up" + where +
             "; a group repeated over a very long stretch of text is the usual cause";
    default:
      return "matching failed: " + pcre2_error_text(error_code) + where;
  }
}

}  // namespace

// How many start positions one call into PCRE2 may try. Calls are kept short
// so that should_stop is heard regularly whatever the expression: the first
// call tries one position (one attempt may take up to the match limit), the
// span doubles after every quick call up to kStartWindow bytes, and shrinks
// when a call takes longer than kSlowCall (an expression that backtracks
// heavily at every position).
constexpr std::size_t kStartWindow = 4096;
constexpr long long kSlowCallNanoseconds = 20'000'000;

// Span lists smaller than this grow without asking before_growth: asking
// costs a look at the system's memory figures.
constexpr std::size_t kGrowthCheckBytes = 1024 * 1024;

namespace {
struct RequiredBytes {
  unsigned char first;
  unsigned char second;
};
}  // namespace

struct Regex::Compiled {
  pcre2::Code code;
  bool jit_compiled = false;
  // Bytes one of which every match contains (the same byte twice, or a
  // letter in both cases), and the most code points a match can span: a
  // match can then only start within max_match_code_points before an
  // occurrence of either byte. Set only where both are known for certain.
  std::optional<RequiredBytes> required_bytes;
  std::uint64_t max_match_code_points = 0;
};

namespace {

// Match data, match context and JIT stack of one find_all call.
struct MatchResources {
  MatchResources() : match_data(pcre2_match_data_create(1, nullptr)), context(pcre2_match_context_create(nullptr)) {
    // Only the whole match's offsets are read, so one pair suffices whatever
    // the number of groups.
    if (!match_data || !context) throw std::bad_alloc();
    pcre2_set_match_limit(context.get(), kMatchLimit);
    pcre2_set_depth_limit(context.get(), kDepthLimit);
    pcre2_set_heap_limit(context.get(), kHeapLimitKibibytes);
  }
  pcre2::MatchData match_data;
  pcre2::MatchContext context;
  pcre2::JitStack large_jit_stack;  // made when first needed
};

long long coarse_now_nanoseconds() {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &time);
  return time.tv_sec * 1'000'000'000LL + time.tv_nsec;
}

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

bool is_ascii_letter(unsigned c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True when some part of the pattern may match without regard to case: the
// whole of it, or a group under an inline (?i) or (?i:.
bool may_ignore_case(std::string_view pattern, std::uint32_t options) {
  if ((options & PCRE2_CASELESS) != 0) return true;
  for (std::size_t at = pattern.find("(?"); at != std::string_view::npos; at = pattern.find("(?", at + 2)) {
    for (std::size_t flag = at + 2; flag < pattern.size() && (is_ascii_letter(pattern[flag]) || pattern[flag] == '-' || pattern[flag] == '^'); ++flag) {
      if (pattern[flag] == 'i') return true;
    }
  }
  return false;
}

// True when PCRE2 knows the first character of every match, or the set of
// first bytes, and so skips ahead on its own.
bool finds_match_starts_itself(const pcre2_code* code) {
  std::uint32_t first_type = 0;
  const std::uint8_t* first_bytes = nullptr;
  if (pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODETYPE, &first_type) != 0) return true;
  if (pcre2_pattern_info(code, PCRE2_INFO_FIRSTBITMAP, &first_bytes) != 0) return true;
  return first_type != 0 || first_bytes != nullptr;
}

// The bytes PCRE2 found that every match must contain one of, where a byte
// search finds them exactly: an ASCII character other than a letter, which
// case folding never pairs with another character, or an ASCII letter with
// its other case where case may be ignored. K, S and I are left out: the
// Kelvin sign and the long s fold to the first two (PCRE2 10.42 reports
// neither in that case anyway), and the dotted and dotless i to I under
// Turkish rules, which a later PCRE2 can apply. A
// positive look-ahead may be where PCRE2 found the byte, beyond the match's
// end, so patterns with one (or a look-behind, or \K) get none.
std::optional<RequiredBytes> required_bytes_of(const pcre2_code* code, std::string_view pattern, std::uint32_t options) {
  for (const std::string_view beyond_match : {"(?=", "(?<=", "\\K"}) {
    if (pattern.find(beyond_match) != std::string_view::npos) return std::nullopt;
  }
  std::uint32_t has_required = 0;
  std::uint32_t required = 0;
  if (pcre2_pattern_info(code, PCRE2_INFO_LASTCODETYPE, &has_required) != 0 || has_required != 1) return std::nullopt;
  if (pcre2_pattern_info(code, PCRE2_INFO_LASTCODEUNIT, &required) != 0) return std::nullopt;
  if (required >= 0x80) return std::nullopt;
  const auto byte = static_cast<unsigned char>(required);
  if (!is_ascii_letter(byte)) return RequiredBytes{byte, byte};
  // Letters are common: a call into PCRE2 before every occurrence costs more
  // than PCRE2's own search for where a match can start, where it has one.
  if (finds_match_starts_itself(code)) return std::nullopt;
  if (!may_ignore_case(pattern, options)) return RequiredBytes{byte, byte};
  const auto lower = static_cast<unsigned char>(byte | 0x20);
  if (lower == 'k' || lower == 's' || lower == 'i') return std::nullopt;
  return RequiredBytes{lower, static_cast<unsigned char>(lower & ~0x20)};
}

// The next occurrence of either required byte at or after a position that
// only grows: each byte's own next occurrence is remembered, so a byte that
// is rare is not searched for again at every occurrence of the other.
class RequiredByteFinder {
 public:
  RequiredByteFinder(std::string_view text, RequiredBytes bytes) : text_(text), bytes_(bytes) {}

  // text.size() when neither occurs at or after from.
  std::size_t next(std::size_t from) {
    const std::size_t first = next_of(0, from);
    if (bytes_.second == bytes_.first) return first;
    return std::min(first, next_of(1, from));
  }

 private:
  std::size_t next_of(int which, std::size_t from) {
    std::size_t& known = next_[which];
    if (known != kUnknown && known >= from) return known;
    const unsigned char byte = which == 0 ? bytes_.first : bytes_.second;
    const void* found = from < text_.size() ? std::memchr(text_.data() + from, byte, text_.size() - from) : nullptr;
    known = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data()) : text_.size();
    return known;
  }

  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  std::string_view text_;
  RequiredBytes bytes_;
  std::size_t next_[2] = {kUnknown, kUnknown};
};

}  // namespace

Result<Regex> Regex::compile(std::string_view expression, bool case_sensitive) {
  return compile(expression, case_sensitive, word_class_form_for_linked_pcre2());
}

Result<Regex> Regex::compile(std::string_view expression, bool case_sensitive, WordClassForm word_form) {
  Result<TranslatedPattern> translated = translate_expression(expression, case_sensitive, word_form);
  if (!translated) return Failure{translated.failure()};

  pcre2::CompileContext context(pcre2_compile_context_create(nullptr));
  if (!context) throw std::bad_alloc();
  // Only LF ends a line for ^, $ and the dot, whatever PCRE2 was built with.
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);

  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  const TranslatedPattern& pattern = translated.value();
  pcre2_code* code = pcre2_compile(
      reinterpret_cast<PCRE2_SPTR>(pattern.pcre2_pattern.data()), pattern.pcre2_pattern.size(),
      PCRE2_UTF | PCRE2_UCP | PCRE2_NO_UTF_CHECK | PCRE2_USE_OFFSET_LIMIT | pattern.pcre2_options, &error_code, &error_offset,
      context.get());
  if (code == nullptr) {
    // The translator has checked the syntax, so what is left are PCRE2's own
    // limits (look-behind length, pattern size); its offset refers to the
    // translated text and would mislead.
    return Failure{pcre2_error_text(error_code)};
  }
  auto compiled = std::make_shared<Compiled>();
  compiled->code.reset(code);
  // Without the JIT matching still works, only slower, so its failure is not
  // the pattern author's problem. Some shapes must skip it (jit_safe).
  compiled->jit_compiled = pattern.jit_safe && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
  if (pattern.max_code_points != TranslatedPattern::kUnbounded) {
    compiled->required_bytes = required_bytes_of(code, pattern.pcre2_pattern, pattern.pcre2_options);
    compiled->max_match_code_points = pattern.max_code_points;
  }
  return Regex(std::move(compiled));
}

std::optional<Failure> Regex::find_all(std::string_view text, SpanList& spans,
                                       const std::function<bool()>& should_stop) const {
  FindOptions options;
  options.should_stop = should_stop;
  return find_all(text, spans, options);
}

std::optional<Failure> Regex::find_all(std::string_view text, SpanList& spans, const FindOptions& options) const {
  if (text.size() > kMaxTextCodePoints && count_code_points(text) > kMaxTextCodePoints) {
    return Failure{"the text has more than " + std::to_string(kMaxTextCodePoints) +
                   " characters, the most a match position can count"};
  }
  const Compiled& compiled = *compiled_;
  MatchResources resources;
  pcre2_match_data* match_data = resources.match_data.get();
  const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  const std::size_t length = text.size();

  // One call from start. The JIT's fast path skips the checks that
  // pcre2_match repeats on every call.
  const auto match_from = [&](std::size_t start, std::uint32_t match_options) {
    if (!compiled.jit_compiled) {
      return pcre2_match(compiled.code.get(), subject, length, start, match_options, match_data,
                         resources.context.get());
    }
    const auto jit_match = [&] {
      return pcre2_jit_match(compiled.code.get(), subject, length, start, match_options, match_data,
                             resources.context.get());
    };
    const int rc = jit_match();
    if (rc != PCRE2_ERROR_JIT_STACKLIMIT || resources.large_jit_stack) return rc;
    resources.large_jit_stack.reset(pcre2_jit_stack_create(kLargeJitStackStart, kLargeJitStackMax, nullptr));
    if (!resources.large_jit_stack) return rc;
    pcre2_jit_stack_assign(resources.context.get(), nullptr, resources.large_jit_stack.get());
    return jit_match();
  };
  const auto next_character = [&](std::size_t pos) {
    while (pos < length && is_continuation_byte(text[pos])) ++pos;
    return pos;
  };

  const bool skip = options.skip_where_no_match_can_start && compiled.required_bytes.has_value();
  std::optional<RequiredByteFinder> required_finder;
  if (skip) required_finder.emplace(text, *compiled.required_bytes);
  CodePointCounter code_points(text);
  std::size_t window = 1;
  long long previous_call_ended = coarse_now_nanoseconds();
  std::size_t start = 0;
  std::uint32_t empty_option = 0;  // PCRE2_NOTEMPTY_ATSTART right after an empty match at start
  while (start <= length) {
    if (options.should_stop && options.should_stop()) break;
    // The first and last position this call may start a match at.
    std::size_t first = start;
    std::size_t last = length;
    if (skip) {
      const std::size_t required_at = required_finder->next(start);
      if (required_at >= length) break;
      // A match holding the byte at required_at starts at most
      // max_match_code_points - 1 characters before it.
      first = required_at;
      for (std::uint64_t back = compiled.max_match_code_points - 1; back > 0 && first > start; --back) {
        do {
          --first;
        } while (first > start && is_continuation_byte(text[first]));
      }
      last = required_at;
    }
    const std::uint32_t match_options = PCRE2_NO_UTF_CHECK | (first == start ? empty_option : 0u);
    last = std::min(last, first + window);
    pcre2_set_offset_limit(resources.context.get(), last);
    const int rc = match_from(first, match_options);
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
    if (rc == PCRE2_ERROR_NOMATCH) {
      if (last == length) break;
      // No match starts anywhere up to last: go on at the next character.
      start = next_character(last + 1);
      empty_option = 0;
      continue;
    }
    if (rc < 0) return Failure{describe_match_error(rc, code_points.at(first))};
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_data);
    if (spans.size() == spans.capacity() && options.before_growth) {
      const std::size_t grown = std::max<std::size_t>(1, spans.capacity() * 2);
      if (grown * sizeof(MatchSpan) >= kGrowthCheckBytes) {
        if (std::optional<Failure> failure = options.before_growth(grown * sizeof(MatchSpan), spans.size())) return failure;
      }
      spans.reserve(grown);
    }
    const std::uint32_t match_start = code_points.at(ovector[0]);
    spans.push_back({match_start, code_points.at(ovector[1])});
    // Right after an empty match at p, an empty match at p is refused but a
    // non-empty one is taken; failing both, PCRE2 goes on from p + 1 within
    // the same call, just as a new search from there would.
    empty_option = ovector[0] == ovector[1] ? PCRE2_NOTEMPTY_ATSTART : 0u;
    start = ovector[1];
  }
  return std::nullopt;
}

}  // namespace quorvel
