// Coverage-guided fuzzing of the translator alone, with clang's libFuzzer
// under AddressSanitizer and UndefinedBehaviorSanitizer (make fuzz). Any
// bytes are an expression in both case modes; a translation must compile in
// PCRE2 unless it meets one of PCRE2's size limits. A crash, a sanitizer
// report or an abort here is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/regex/regex_translator.h"
#include "tests/fuzz/pcre2_size_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view expression(reinterpret_cast<const char*>(data), size);
  for (const bool case_sensitive : {false, true}) {
    const quorvel::Result<quorvel::TranslatedPattern> translated =
        quorvel::translate_expression(expression, case_sensitive);
    if (!translated) continue;
    const quorvel::TranslatedPattern& pattern = translated.value();
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.pcre2_pattern.data()),
                                     pattern.pcre2_pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_NO_UTF_CHECK | pattern.pcre2_options, &error,
                                     &offset, nullptr);
    if (code == nullptr && !quorvel::is_size_limit(error)) {
      std::fprintf(stderr, "translation refused by PCRE2 (error %d): %s\n", error, pattern.pcre2_pattern.c_str());
      std::abort();
    }
    pcre2_code_free(code);
  }
  return 0;
}
