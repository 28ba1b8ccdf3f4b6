#include "core/regex_engine.h"

#include <algorithm>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "core/text.h"

namespace quorvel {

namespace {

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct JitStackDeleter {
  void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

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

// Bytes of the text in which one call may start a match (see find_all).
constexpr std::size_t kStartWindow = 4096;

struct Regex::Compiled {
  std::unique_ptr<pcre2_code, CodeDeleter> code;
  bool jit_compiled = false;
};

struct Regex::MatchState::Resources {
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> match_data;
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> context;
  std::unique_ptr<pcre2_jit_stack, JitStackDeleter> large_jit_stack;  // made when first needed
};

Regex::MatchState::MatchState() = default;
Regex::MatchState::MatchState(const MatchState&) {}
Regex::MatchState::MatchState(MatchState&&) noexcept = default;
Regex::MatchState& Regex::MatchState::operator=(const MatchState&) {
  resources_.reset();
  return *this;
}
Regex::MatchState& Regex::MatchState::operator=(MatchState&&) noexcept = default;
Regex::MatchState::~MatchState() = default;

Regex::MatchState::Resources& Regex::MatchState::resources() {
  if (resources_) return *resources_;
  auto made = std::make_unique<Resources>();
  // Only the whole match's offsets are read, so one pair suffices whatever
  // the number of groups.
  made->match_data.reset(pcre2_match_data_create(1, nullptr));
  made->context.reset(pcre2_match_context_create(nullptr));
  pcre2_set_match_limit(made->context.get(), kMatchLimit);
  pcre2_set_depth_limit(made->context.get(), kDepthLimit);
  pcre2_set_heap_limit(made->context.get(), kHeapLimitKibibytes);
  if (!made->match_data || !made->context) throw std::bad_alloc();
  resources_ = std::move(made);
  return *resources_;
}

Result<Regex> Regex::compile(std::string_view expression, bool case_sensitive) {
  return compile(expression, case_sensitive, word_class_form_for_linked_pcre2());
}

Result<Regex> Regex::compile(std::string_view expression, bool case_sensitive, WordClassForm word_form) {
  Result<TranslatedPattern> translated = translate_expression(expression, case_sensitive, word_form);
  if (!translated) return Failure{translated.failure()};

  std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(pcre2_compile_context_create(nullptr));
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
  return Regex(std::move(compiled));
}

std::optional<Failure> Regex::find_all(std::string_view text, SpanList& spans,
                                       const std::function<bool()>& should_stop) const {
  const Compiled& compiled = *compiled_;
  MatchState::Resources& resources = match_state_.resources();
  pcre2_match_data* match_data = resources.match_data.get();
  const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  const std::size_t length = text.size();

  // One attempt from start. The JIT's fast path skips the checks that
  // pcre2_match repeats on every call.
  const auto match_from = [&](std::size_t start, std::uint32_t options) {
    if (!compiled.jit_compiled) {
      return pcre2_match(compiled.code.get(), subject, length, start, options, match_data,
                         resources.context.get());
    }
    const auto jit_match = [&] {
      return pcre2_jit_match(compiled.code.get(), subject, length, start, options, match_data,
                             resources.context.get());
    };
    const int rc = jit_match();
    if (rc != PCRE2_ERROR_JIT_STACKLIMIT || resources.large_jit_stack) return rc;
    resources.large_jit_stack.reset(pcre2_jit_stack_create(kLargeJitStackStart, kLargeJitStackMax, nullptr));
    if (!resources.large_jit_stack) return rc;
    pcre2_jit_stack_assign(resources.context.get(), nullptr, resources.large_jit_stack.get());
    return jit_match();
  };

  CodePointCounter code_points(text);
  std::size_t start = 0;
  std::uint32_t options = PCRE2_NO_UTF_CHECK;
  while (start <= length) {
    if (should_stop && should_stop()) break;
    // A call may only start a match within a window of the text, so that
    // should_stop is heard regularly even while PCRE2 scans a long stretch
    // in which nothing matches.
    const std::size_t window_end = std::min(length, start + kStartWindow);
    pcre2_set_offset_limit(resources.context.get(), window_end);
    const int rc = match_from(start, options);
    if (rc == PCRE2_ERROR_NOMATCH) {
      if (window_end == length) break;
      // No match starts anywhere up to window_end: go on after it, at the
      // next character.
      start = window_end + 1;
      while (start < length && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
      options = PCRE2_NO_UTF_CHECK;
      continue;
    }
    if (rc < 0) return Failure{describe_match_error(rc, code_points.at(start))};
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_data);
    const std::uint32_t match_start = code_points.at(ovector[0]);
    spans.push_back({match_start, code_points.at(ovector[1])});
    // Right after an empty match at p, an empty match at p is refused but a
    // non-empty one is taken; failing both, PCRE2 goes on from p + 1 within
    // the same call, just as a new search from there would.
    const bool empty = ovector[0] == ovector[1];
    options = PCRE2_NO_UTF_CHECK | (empty ? PCRE2_NOTEMPTY_ATSTART : 0u);
    start = ovector[1];
  }
  return std::nullopt;
}

}  // namespace quorvel
