// Which PCRE2 compile errors are limits of the engine rather than faults in
// a translation: Regex::compile reports those as an invalid expression,
// while any other refusal of a translation is a translator bug.
// Thread-safety: a pure function.
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace quorvel {

inline bool is_size_limit(int pcre2_error) {
  switch (pcre2_error) {
    case PCRE2_ERROR_PATTERN_TOO_LARGE:
    case PCRE2_ERROR_PARENTHESES_NEST_TOO_DEEP:
    case PCRE2_ERROR_LOOKBEHIND_TOO_COMPLICATED:
    case PCRE2_ERROR_LOOKBEHIND_TOO_LONG:
    case PCRE2_ERROR_PATTERN_TOO_COMPLICATED:
    case PCRE2_ERROR_TOO_MANY_CAPTURES:
    case PCRE2_ERROR_HEAP_FAILED:
    case PCRE2_ERROR_PATTERN_STRING_TOO_LONG:
    case PCRE2_ERROR_INTERNAL_PARSED_OVERFLOW:
      return true;
    default:
      return false;
  }
}

}  // namespace quorvel
