// The translator from the program's regular-expression dialect to PCRE2.
//
// PCRE2 is the engine but not the dialect: its \s, \w, \b, \Z, escapes,
// octal rules, flag placement and quantifier forms differ from what pattern
// authors write here. The translator parses the dialect, rejects what it
// rejects with a reason, and emits a PCRE2 pattern with the same meaning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/failure.h"

namespace quorvel {

struct TranslatedPattern {
  std::string pcre2_pattern;    // UTF-8, to compile with the options below
  std::uint32_t pcre2_options;  // PCRE2_* compile options beyond UTF and UCP
};

Result<TranslatedPattern> translate_expression(std::string_view expression, bool case_sensitive);

}  // namespace quorvel
