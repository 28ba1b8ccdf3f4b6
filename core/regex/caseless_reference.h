// The answer to the translator's callout after a caseless back-reference
// (regex_translator.h), shared by the engine's matcher and the tests that
// run a translated pattern through PCRE2 directly. Safe for concurrent use
// by multiple threads: it reads only the callout block it is given.
#pragma once

#include "core/regex/pcre2_handles.h"

namespace quorvel {

// 0 lets the match go on when the referred group's text and the compared
// text are equal letter by letter by the case rule, 1 makes PCRE2
// backtrack. Without it PCRE2 compares by its own case sets, which join
// letters the rule keeps apart (ϑ and ϴ, İ and i). Give it to
// pcre2_set_callout with any data pointer.
int compare_caseless_reference(pcre2_callout_block* block, void* unused);

}  // namespace quorvel
