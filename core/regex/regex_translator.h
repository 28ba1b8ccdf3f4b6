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

#include "core/base/failure.h"
#include "core/base/unbounded.h"

namespace quorvel {

struct TranslatedPattern {
  std::string pcre2_pattern;    // UTF-8, to compile with the options below
  std::uint32_t pcre2_options;  // PCRE2_* compile options beyond UTF and UCP
  // The most code points a match can span (look-arounds excluded); the
  // engine uses it to skip text where no match can start.
  std::uint64_t max_code_points = kUnbounded;
};

// How \w, \W, \b and \B reach PCRE2. Up to 10.42, PCRE2's own \w under UCP
// is exactly the dialect's (letters, numbers, "_"); 10.43 added combining
// marks and connector punctuation to it, so from then on the sets must be
// spelled out with Unicode properties, which costs lookarounds for \b.
enum class WordClassForm {
  pcre2_builtin,      // \w \W \b \B passed through
  unicode_properties  // [\p{L}\p{N}_] and lookarounds built on it
};

// The cheapest form that gives the dialect's sets with the PCRE2 library
// this program runs with.
WordClassForm word_class_form_for_linked_pcre2();

// The deepest nesting of groups an expression may have. PCRE2 allows 250
// levels of parentheses, and the translation adds groups of its own to a
// level (a possessive repeat becomes an atomic group around the group, a
// repeated zero-width item an alternation) and inside the deepest one (case
// sets, word boundaries in the property form); 35 levels of the heaviest
// such shapes still compile (the regex tests build them). The parser
// recurses once per level, so the bound also keeps its stack small.
constexpr int kMaxGroupNesting = 35;

// The dialect's case rule: a and b are equal without regard to case when
// their simple lowercase or their simple uppercase mappings agree.
bool equal_by_case_rule(char32_t a, char32_t b);

// A caseless back-reference becomes a capture of the compared text and a
// string callout naming the referred and the compared group ("2 5"), which
// the engine's matcher answers by the case rule.
Result<TranslatedPattern> translate_expression(std::string_view expression, bool case_sensitive);
Result<TranslatedPattern> translate_expression(std::string_view expression, bool case_sensitive,
                                               WordClassForm word_form);

}  // namespace quorvel
