#include "core/regex_engine.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "core/regex_translator.h"
#include "core/text.h"

namespace quorvel {

namespace {

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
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

// Real patterns with nested groups need more than the JIT's default 32 KiB.
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 8 * 1024 * 1024;

}  // namespace

struct Regex::Compiled {
  std::unique_ptr<pcre2_code, CodeDeleter> code;
};

Result<Regex> Regex::compile(std::string_view expression, bool case_sensitive) {
  Result<TranslatedPattern> translated = translate_expression(expression, case_sensitive);
  if (!translated) return Failure{translated.failure()};

  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  const TranslatedPattern& pattern = translated.value();
  pcre2_code* code = pcre2_compile(
      reinterpret_cast<PCRE2_SPTR>(pattern.pcre2_pattern.data()), pattern.pcre2_pattern.size(),
      PCRE2_UTF | PCRE2_UCP | PCRE2_NO_UTF_CHECK | pattern.pcre2_options, &error_code,
      &error_offset, nullptr);
  if (code == nullptr) {
    return Failure{pcre2_error_text(error_code) + " at position " + std::to_string(error_offset)};
  }
  auto compiled = std::make_shared<Compiled>();
  compiled->code.reset(code);
  // Without the JIT matching still works, only slower, so its failure is not
  // the pattern author's problem.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return Regex(std::move(compiled));
}

std::optional<Failure> Regex::find_all(std::string_view text, SpanList& spans) const {
  pcre2_code* code = compiled_->code.get();
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> match_data(
      pcre2_match_data_create_from_pattern(code, nullptr));
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> context(pcre2_match_context_create(nullptr));
  std::unique_ptr<pcre2_jit_stack, JitStackDeleter> jit_stack(
      pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
  pcre2_jit_stack_assign(context.get(), nullptr, jit_stack.get());

  const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  const std::size_t length = text.size();
  // Offsets are converted to code points incrementally: matches come in text
  // order, so the whole loop walks the text once.
  std::size_t counted_bytes = 0;
  std::size_t counted_code_points = 0;
  const auto to_code_points = [&](std::size_t byte_offset) {
    counted_code_points += count_code_points(text.substr(counted_bytes, byte_offset - counted_bytes));
    counted_bytes = byte_offset;
    return static_cast<std::uint32_t>(counted_code_points);
  };

  std::size_t start = 0;
  bool after_empty_match = false;
  while (start <= length) {
    const std::uint32_t options =
        PCRE2_NO_UTF_CHECK | (after_empty_match ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0u);
    const int rc = pcre2_match(code, subject, length, start, options, match_data.get(), context.get());
    if (rc == PCRE2_ERROR_NOMATCH) {
      if (!after_empty_match) break;
      // No non-empty match at the empty match's place: go on one code point on.
      after_empty_match = false;
      if (start == length) break;
      ++start;
      while (start < length && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
      continue;
    }
    if (rc < 0) return Failure{pcre2_error_text(rc)};
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_data.get());
    const std::uint32_t match_start = to_code_points(ovector[0]);
    const std::uint32_t match_end = to_code_points(ovector[1]);
    spans.push_back({match_start, match_end});
    after_empty_match = ovector[0] == ovector[1];
    start = ovector[1];
  }
  return std::nullopt;
}

}  // namespace quorvel
