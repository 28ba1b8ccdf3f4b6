#include "core/regex_translator.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace quorvel {

// Placeholder: passes the expression to PCRE2 unchanged until the dialect's
// parser lands.
Result<TranslatedPattern> translate_expression(std::string_view expression, bool case_sensitive) {
  return TranslatedPattern{std::string(expression), case_sensitive ? 0u : PCRE2_CASELESS};
}

}  // namespace quorvel
