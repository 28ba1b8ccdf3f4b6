// Where the engine must not trust PCRE2 alone: the shapes its JIT gets
// wrong, nesting that would exhaust the stack, and the case rule (equal when
// the simple lowercase or simple uppercase mappings agree) over every pair
// of code points.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "core/regex/match_search.h"
#include "core/regex/regex_engine.h"
#include "tests/regex/regex_test_support.h"
#include "core/base/text.h"

namespace quorvel {
namespace {

using testing::spans_of;

// ---------------------------------------------------------------------------
// Shapes PCRE2's JIT matched wrongly, 10.42's or 10.46's (found by
// tests/fuzz; pcre2test with and without -jit shows each). The spans are
// the interpreter's.

struct ShapeCase {
  const char* expression;
  const char* text;
  SpanList spans;
};

// The shapes below give the same spans whether case is ignored or not.
void expect_spans_in_both_case_modes(std::span<const ShapeCase> cases) {
  for (const ShapeCase& c : cases) {
    for (const bool case_sensitive : {false, true}) {
      EXPECT_EQ(spans_of(c.expression, c.text, case_sensitive), c.spans) << c.expression << " on " << c.text;
    }
  }
}

const ShapeCase kJitShapes[] = {
    // Atomic group around a lazy repeat: the JIT drops matches.
    {"(?>\\w+?)ing\\b", "sleeping walking running", {{4, 8}, {12, 16}, {20, 24}}},
    {"(?>\\w+?)ed\\b", "It was jumped.", {{10, 13}}},
    {"(?>a+?)b", "aab", {{1, 3}}},
    // ...and invents one.
    {"(?>[a-z]*|(?:x)*){1,3}?ing", "sleeping", {}},
    // Possessive group of a lazy repeat after an atomic one: the JIT finds nothing.
    {"(?>\\w+?)(?:e?)++d\\b", "It was jumped.", {{10, 13}}},
    // Possessive group of a lazy repeat: the JIT keeps only the first empty
    // match, and even the interpreter skips the one after it.
    {"(?:.*?)++", "ab", {{0, 0}, {1, 1}, {2, 2}}},
    // PCRE2 10.46: a character type repeated at least twice after an
    // optional character: the JIT finds nothing.
    {"d?+I.{2}", "ϴIedxg", {{1, 4}}},
    {"a?b.{2}", "bcd abcd", {{0, 3}, {4, 8}}},
    {"(?:a|)b\\d{2,}", "xb12", {{1, 4}}},
    {"a??b\\D{2,5}", "bcd", {{0, 3}}},
    {"(?s)a?b.{2}", "b\n\n", {{0, 3}}},
    {"a?b(?s:.{2})", "b\n\n", {{0, 3}}},
    // PCRE2 10.46: a character without regard to case, with another case
    // of another length in UTF-8, repeated at least twice in a branch that
    // others follow: the JIT finds nothing, not even the other branches.
    {"é(?i:s{2})|in", "in it éSſ", {{0, 2}, {6, 9}}},
    {"é(?i:K{2,})|i", "in éKk", {{0, 1}, {3, 6}}},
    {"中(?i:å{2,5}?)|in", "in 中Åå", {{0, 2}, {3, 6}}},
    {"é(?i:[k]{3})|in", "in", {{0, 2}}},
    {"(?P<g0>ß)ı?I(?:(?i:-ſ{2,}?)+\\d[İı]ß)|g(?>\\d{,2}?[^\\W\\d]d{0}| *s{1,3}$)", "aingθa_é", {{3, 5}}},
};

// PCRE2 10.46, both engines: a repeated character before an atomic group
// that may match nothing was made possessive, as if the group could not be
// empty (found by the fuzzer against Python's re, seed 20261228).
const ShapeCase kAtomicGroupsThatMayBeEmpty[] = {
    {"a?(?>(?:b)?)a", "ab", {{0, 1}}},
    {"a?(?:b)?+a", "ab", {{0, 1}}},
    {"a*(?>(?:b)*)a", "ab", {{0, 1}}},
    {"x?(?>(?:|y))x", "xy", {{0, 1}}},
    {"(?i) ?[Ā-ſ]?+[^ng]", " in", {{0, 1}}},
};

TEST(RegexJitShapes, AtomicGroupsThatMayBeEmptyLeaveTheRepeatBeforeThemFree) {
  expect_spans_in_both_case_modes(kAtomicGroupsThatMayBeEmpty);
}

// Affix alternations with an empty branch, as pattern files write them:
// PCRE2 10.42's JIT lost the matches that need the empty branch ("unable",
// "miss", "Imed"), its interpreter did not. The counts are Python 3's re
// (re.finditer with re.IGNORECASE) over the fixture, a text written for the
// project.
TEST(RegexJitShapes, AffixAlternationsWithAnEmptyBranchCountAsPythonDoes) {
  std::ifstream in(std::string(QUORVEL_REGEX_FIXTURE_DIR) + "/affixes.txt", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const struct {
    const char* expression;
    std::size_t python_count;
  } cases[] = {
      {"\\b(?:un|re|)\\w+able\\b", 29},
      {"\\b(?:mis|re|un|)\\w+s\\b", 78},
      {"\\b(?:un|in|im|dis|)\\w+ed\\b", 47},
      {"a(?:b|)\\w+?d", 52},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spans_of(c.expression, text, false).size(), c.python_count) << c.expression;
  }
  EXPECT_EQ(spans_of("a(?:b|)\\w+?d", "abd", false), (SpanList{{0, 3}}));
  EXPECT_EQ(spans_of("a(?:b|c|)\\w+?d", "abd acd", false), (SpanList{{0, 3}, {4, 7}}));
}

// A group repeated {0} with .* inside makes both of PCRE2's engines skip
// start positions (PCRE2 plans starts from the group); in a look-behind its
// width counted. Its capturing groups stay, and never take part.
const ShapeCase kZeroRepeats[] = {
    {"(?:a|.*(b)){0}", "ab", {{0, 0}, {1, 1}, {2, 2}}},
    {"x(?:a|.*(b)){0}\\1", "x xb", {}},
    {"(?:.*(b)){0}+(c)\\2", "cc", {{0, 2}}},
    {"(?<=(?:.*){0}g)i", "gi", {{1, 2}}},
};

TEST(RegexJitShapes, ZeroRepeatsMatchTheEmptyStringEverywhere) {
  for (const ShapeCase& c : kZeroRepeats) {
    EXPECT_EQ(spans_of(c.expression, c.text, true), c.spans) << c.expression << " on " << c.text;
  }
}

TEST(RegexJitShapes, MatchAsTheInterpreterDoes) {
  expect_spans_in_both_case_modes(kJitShapes);
}

// Atomic and possessive groups, once written with a look-ahead and a hidden
// group for PCRE2 10.42's JIT: the dialect's group numbers and names reach
// the right groups.
const ShapeCase kRewrittenAtomicGroups[] = {
    {"(?:(x)y)++\\1", "xyxyx xyy", {{0, 5}}},
    {"((\\w)x\\2)++-\\1\\2", "axaaxa-axaa", {{0, 11}}},
    {"(?:(a)|b)*+-\\1", "ab-a ab-b", {{0, 4}}},
    {"(?<=(?:ab){2}+)c(?>(d))\\1", "ababcdd", {{4, 7}}},
    {"(?>(\\w)x)\\1", "axa bxc", {{0, 3}}},
    {"(?>a)(b)\\1", "abb ab", {{0, 3}}},
    {"(?>(?P<n>é))(?P=n)x", "ééx éx", {{0, 3}}},
    {"(?>(?>a)(b))+\\1", "ababb", {{0, 5}}},
    {"(?>x?)x", "x xx", {{2, 4}}},
    {"(?>a*)*b", "aab b", {{0, 3}, {4, 5}}},
};

TEST(RegexJitShapes, RewrittenAtomicGroupsKeepTheirMeaning) {
  for (const ShapeCase& c : kRewrittenAtomicGroups) {
    EXPECT_EQ(spans_of(c.expression, c.text, false), c.spans) << c.expression << " on " << c.text;
  }
}

// The engine's own PCRE2: the release the build was made with, with its
// JIT (cmake/Pcre2.cmake refuses an older one unless the JIT is off).
TEST(RegexJitShapes, RunOnThePcre2TheBuildNames) {
  const std::string version = pcre2_version_text();
  EXPECT_EQ(version.rfind(std::to_string(PCRE2_MAJOR) + "." + std::to_string(PCRE2_MINOR) + " ", 0), 0u) << version;
#ifndef QUORVEL_PCRE2_WITHOUT_JIT
  EXPECT_GE(PCRE2_MAJOR * 100 + PCRE2_MINOR, 1046);
  Result<Regex> regex = Regex::compile("(?>\\w+?)ing\\b", false);
  ASSERT_TRUE(regex);
  EXPECT_TRUE(regex.value().uses_jit());
#endif
}

// ---------------------------------------------------------------------------
// An iteration of a counted repeat that matches the empty string counts as
// one of its iterations, as the dialect's rules read (alternatives in order,
// greedy repeats try one more iteration first, and nothing forbids an empty
// one): in (?:|.{1,2}){0,2}b on " bab" the first iteration takes the empty
// alternative, the second " ", and the match is " b". Perl and Python's re
// refuse an empty iteration and give (0,4). An unbounded repeat stops at an
// empty iteration and goes on with what follows; there all three agree.
const ShapeCase kEmptyIterations[] = {
    {"(?:|.{1,2}){0,2}b", " bab", {{0, 2}, {2, 4}}},
    {"(?:|a){2}b", "aab", {{0, 3}}},
    {"(?:|a)*b", "aab", {{0, 3}}},
    {"(?:a|)+b", "aab", {{0, 3}}},
};

TEST(RegexEmptyIterations, CountInABoundedRepeatAndEndAnUnboundedOne) {
  for (const ShapeCase& c : kEmptyIterations) {
    EXPECT_EQ(spans_of(c.expression, c.text, true), c.spans) << c.expression << " on " << c.text;
  }
}

// ---------------------------------------------------------------------------
// Expressions the translator accepted but PCRE2 refused (found by fuzzing
// the translator): a repeated look-around or empty group is zero-width, also
// inside a look-behind.

const ShapeCase kRepeatedLookarounds[] = {
    {"(?<=x(?=y)?)y", "xy", {{1, 2}}},
    {"(?<=a(?<!b)*)c", "ac bc", {{1, 2}}},
    {"(?<=a(?=c){2,}+)c", "ac", {{1, 2}}},
    {"(?=a)*?b", "b", {{0, 1}}},
    {"(?!a){0}a", "a", {{0, 1}}},
    {"(?<=()?x)y", "xy", {{1, 2}}},
    {"(?<=(?:\\b)*+x)y", "xy", {{1, 2}}},
};

TEST(RegexRepeatedLookarounds, CompileAndMatchAsOnceOrOptional) {
  for (const ShapeCase& c : kRepeatedLookarounds) {
    EXPECT_EQ(spans_of(c.expression, c.text, true), c.spans) << c.expression << " on " << c.text;
  }
}

// ---------------------------------------------------------------------------
// Nesting: deeper than the cap is an invalid expression, not a crash.

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(RegexNesting, TooDeepIsInvalidWithThePositionOfTheFirstGroupTooMany) {
  struct DeepCase {
    std::string expression;
    const char* description;
  };
  const DeepCase cases[] = {
      {repeated("(", 8100), "too deeply nested at position 35"},
      {repeated("(?:", 8100) + "a" + repeated(")", 8100), "too deeply nested at position 105"},
      {repeated("x", 1) + repeated("(?<=", 250) + "a" + repeated(")", 250), "too deeply nested at position 141"},
  };
  for (const DeepCase& c : cases) {
    const Result<Regex> regex = Regex::compile(c.expression, false);
    ASSERT_FALSE(regex) << c.expression.substr(0, 20);
    EXPECT_EQ(regex.failure(), c.description);
  }
}

TEST(RegexNesting, TheDeepestAllowedStillCompilesWithTheTranslatorsOwnGroups) {
  // Possessive groups, caseless classes and \b in the property form each
  // add groups of their own.
  const std::string leaf = "\\b[a-z]++";
  const int levels = kMaxGroupNesting;
  const struct {
    std::string expression;
    SpanList spans;
  } deepest[] = {
      {repeated("(?:", levels) + leaf + repeated(")++", levels), {{2, 4}}},
      {repeated("(?>", levels) + leaf + repeated(")++", levels), {{2, 4}}},
      // Optional, so empty where the word is not.
      {repeated("(?>", levels - 1) + "(?=" + leaf + ")" + leaf + repeated(")?+", levels - 1),
       {{0, 0}, {1, 1}, {2, 4}, {4, 4}}},
  };
  for (const auto& c : deepest) {
    for (const WordClassForm form : {WordClassForm::pcre2_builtin, WordClassForm::unicode_properties}) {
      Result<Regex> regex = Regex::compile(c.expression, false, form);
      ASSERT_TRUE(regex) << c.expression.substr(0, 6) << ": " << regex.failure();
      SpanList spans;
      ASSERT_FALSE(find_all(regex.value(), "1 xİ", spans));
      EXPECT_EQ(spans, c.spans) << c.expression.substr(0, 6);
    }
  }
}

// ---------------------------------------------------------------------------
// The case rule on the dotted and dotless i, the Greek thetas and the
// characters Unicode 15.1 folds without a simple mapping.

struct CaseRuleCase {
  const char* expression;
  const char* text;
  SpanList spans;  // case-insensitively
};

const CaseRuleCase kCaseRuleCases[] = {
    // Literals: İ lowers to i, ı uppers to I; İ and ı share nothing.
    {"i", "i I İ ı", {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
    {"I", "i I İ ı", {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
    {"İ", "i I İ ı", {{0, 1}, {2, 3}, {4, 5}}},
    {"ı", "i I İ ı", {{0, 1}, {2, 3}, {6, 7}}},
    {"istanbul", "İSTANBUL", {{0, 8}}},
    {"DİYARBAKIR", "diyarbakır", {{0, 10}}},
    // ϑ uppers to Θ, ϴ lowers to θ: each equals θ and Θ but not the other.
    {"ϑ", "θ Θ ϑ ϴ", {{0, 1}, {2, 3}, {4, 5}}},
    {"ϴ", "θ Θ ϑ ϴ", {{0, 1}, {2, 3}, {6, 7}}},
    {"θ", "θ Θ ϑ ϴ", {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
    // Classes and ranges follow the members.
    {"[a-z]+", "İı", {{0, 2}}},
    {"[Ā-ſ]", "i I x", {{0, 1}, {2, 3}}},
    {"[İ]", "i I ı", {{0, 1}, {2, 3}}},
    {"[ϑ]", "ϴ Θ", {{2, 3}}},
    {"[^a-z]", "İıx1", {{3, 4}}},
    {"[^İ]", "iIıİ", {{2, 3}}},
    {"[^ϑ\\d]", "ϑϴθ1", {{1, 2}}},
    {"[\\u0130-\\u0131]", "iIx", {{0, 1}, {1, 2}}},
    // Back-references compare by the rule where the captured letters are
    // not among these eight.
    {"(s)\\1", "sſ sS", {{0, 2}, {3, 5}}},
    {"(k)\\1", "kK", {{0, 2}}},
    // In a look-behind the sets keep their width.
    {"(?<=ı)x", "ix Ix İx", {{1, 2}, {4, 5}}},
    // Unicode 15.1 folds ſt with st (U+FB05, U+FB06), ΐ with ΐ (U+0390,
    // U+1FD3) and ΰ with ΰ (U+03B0, U+1FE3); none has a simple mapping,
    // so each equals only itself.
    {"\uFB05", "\uFB05 \uFB06", {{0, 1}}},
    {"[\uFB06]", "\uFB05 \uFB06", {{2, 3}}},
    {"[\uFB00-\uFB05]+", "\uFB06\uFB05\uFB00", {{1, 3}}},
    {"[^\uFB06]", "\uFB05\uFB06", {{0, 1}}},
    {"\u0390\u03B0", "\u1FD3\u1FE3 \u0390\u03B0", {{3, 5}}},
    {"[\u1FD3\u1FE3]", "\u0390\u03B0\u1FD3", {{2, 3}}},
    // Back-references too, wherever they stand.
    {"(\\w+) \\1", "\uFB05a \uFB06A \uFB05a \uFB05A", {{6, 11}}},
    {"(\uFB05)\\1+", "\uFB05\uFB06\uFB05\uFB05", {{2, 4}}},
    {"(\uFB05).(?<=\\1)", "\uFB05\uFB06 \uFB05\uFB05", {{3, 5}}},
    {"(?P<g>.)(?P=g)", "\u0390\u1FD3 \u03B0\u03B0", {{3, 5}}},
    // ϑ and ϴ share no mapping, though PCRE2 puts both with θ.
    {"(ϑ)\\1", "ϑϴ ϑΘ", {{3, 5}}},
};

TEST(RegexCaseRule, DottedAndDotlessIAndTheThetas) {
  for (const CaseRuleCase& c : kCaseRuleCases) {
    EXPECT_EQ(spans_of(c.expression, c.text, false), c.spans) << c.expression << " on " << c.text;
  }
}

TEST(RegexCaseRule, CaseSensitiveAndScopedMatchingStayExact) {
  EXPECT_EQ(spans_of("i", "i I İ ı", true), (SpanList{{0, 1}}));
  EXPECT_EQ(spans_of("[a-z]", "İı", true), (SpanList{}));
  EXPECT_EQ(spans_of("(?i:i)İ", "İİ ıİ", true), (SpanList{{0, 2}, {3, 5}}));
  EXPECT_EQ(spans_of("(?-i:i)", "İ I i", false), (SpanList{{4, 5}}));
}

// ---------------------------------------------------------------------------
// The whole walk: every code point, against ICU's simple mappings.

char32_t lower(char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); }
char32_t upper(char32_t c) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))); }
bool equal_by_rule(char32_t a, char32_t b) { return lower(a) == lower(b) || upper(a) == upper(b); }

std::string escaped(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\U%08X", static_cast<unsigned>(c));
  return buffer;
}

// opening + items + "]", built so that GCC 12 does not warn falsely.
std::string in_class(const char* opening, const std::string& items) {
  std::string text = opening;
  text += items;
  text += ']';
  return text;
}

struct CasedCodePoints {
  std::vector<char32_t> code_points;  // each maps to another or is mapped to
  std::string text;                   // all of them, in order
  std::map<char32_t, std::vector<char32_t>> equals;
};

const CasedCodePoints& cased_code_points() {
  static const CasedCodePoints cased = [] {
    std::set<char32_t> found;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if (lower(c) == c && upper(c) == c) continue;
      for (const char32_t member : {c, lower(c), upper(c)}) {
        if (testing::comparable_with_icu(member)) found.insert(member);
      }
    }
    CasedCodePoints result;
    result.code_points.assign(found.begin(), found.end());
    for (const char32_t c : result.code_points) append_utf8(result.text, c);
    std::map<char32_t, std::vector<char32_t>> by_lower, by_upper;
    for (const char32_t c : result.code_points) {
      by_lower[lower(c)].push_back(c);
      by_upper[upper(c)].push_back(c);
    }
    for (const char32_t c : result.code_points) {
      std::set<char32_t> equals(by_lower[lower(c)].begin(), by_lower[lower(c)].end());
      equals.insert(by_upper[upper(c)].begin(), by_upper[upper(c)].end());
      result.equals[c].assign(equals.begin(), equals.end());
    }
    return result;
  }();
  return cased;
}

// The rule's equals of any code point: one without mappings equals only
// itself.
std::vector<char32_t> rule_equals(char32_t c) {
  const auto& equals = cased_code_points().equals;
  const auto found = equals.find(c);
  return found == equals.end() ? std::vector<char32_t>{c} : found->second;
}

std::string text_of(std::span<const char32_t> code_points) {
  std::string text;
  for (const char32_t c : code_points) append_utf8(text, c);
  return text;
}

// The members of code_points (in order) that expression matches caselessly,
// each alone.
std::vector<char32_t> matched_among(const std::string& expression, std::span<const char32_t> code_points) {
  std::vector<char32_t> result;
  for (const MatchSpan& span : spans_of(expression, text_of(code_points), false)) {
    result.push_back(code_points[span.start]);
  }
  return result;
}

// The same through PCRE2 alone, with its own caseless matching: what the
// translator has to correct.
std::vector<char32_t> pcre2_matched_among(const std::string& pcre2_pattern, std::span<const char32_t> code_points) {
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pcre2_pattern.data()), pcre2_pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS, &error, &error_offset, nullptr);
  EXPECT_NE(code, nullptr) << pcre2_pattern.substr(0, 40);
  if (code == nullptr) return {};
  pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
  const std::string text = text_of(code_points);
  std::vector<std::size_t> starts;  // byte offset of each code point
  for (std::size_t at = 0; at < text.size(); at += valid_utf8_sequence_length(text, at)) starts.push_back(at);
  std::vector<char32_t> result;
  for (PCRE2_SIZE from = 0;
       pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0, data, nullptr) > 0;) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    result.push_back(code_points[std::lower_bound(starts.begin(), starts.end(), ovector[0]) - starts.begin()]);
    from = ovector[1];
  }
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  return result;
}

std::string pcre2_escaped(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
  return buffer;
}

enum class Syntax { dialect, pcre2 };

// A class of the given code points, ascending, with consecutive ones as
// ranges.
std::string class_of(std::span<const char32_t> members, Syntax syntax = Syntax::dialect) {
  const auto escape = syntax == Syntax::dialect ? escaped : pcre2_escaped;
  std::string items;
  for (std::size_t i = 0; i < members.size();) {
    std::size_t last = i;
    while (last + 1 < members.size() && members[last + 1] == members[last] + 1) ++last;
    items += escape(members[i]);
    if (last > i) items += "-" + escape(members[last]);
    i = last + 1;
  }
  return in_class("[", items);
}

// Every code point the walks may compare with ICU but the surrogates.
const std::vector<char32_t>& comparable_code_points() {
  static const std::vector<char32_t> all = [] {
    std::vector<char32_t> result;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if (!(c >= 0xD800 && c <= 0xDFFF) && testing::comparable_with_icu(c)) result.push_back(c);
    }
    return result;
  }();
  return all;
}

// Which code points a caseless class of `members` matches among `others`
// (both ascending and disjoint).
using ClassMatcher =
    std::function<std::vector<char32_t>(std::span<const char32_t> members, std::span<const char32_t> others)>;

// Calls check(members, others, found) for splits of code_points such that
// every two of them are once on different sides, and each side once the
// members: halves down to 64 code points, then each bit of a place within
// those 64. Every pair PCRE2 relates thus shows in some found.
void walk_every_pair(std::span<const char32_t> code_points, const ClassMatcher& match,
                     const std::function<void(std::span<const char32_t>, std::span<const char32_t>,
                                              const std::vector<char32_t>&)>& check) {
  const auto both_ways = [&](std::span<const char32_t> a, std::span<const char32_t> b) {
    if (a.empty() || b.empty()) return;
    check(a, b, match(a, b));
    check(b, a, match(b, a));
  };
  if (code_points.size() > 64) {
    const std::size_t middle = code_points.size() / 2;
    both_ways(code_points.first(middle), code_points.subspan(middle));
    walk_every_pair(code_points.first(middle), match, check);
    walk_every_pair(code_points.subspan(middle), match, check);
    return;
  }
  for (std::size_t bit = 1; bit < 64; bit <<= 1) {
    std::vector<char32_t> clear, set;
    for (std::size_t i = 0; i < code_points.size(); ++i) ((i & bit) ? set : clear).push_back(code_points[i]);
    both_ways(clear, set);
  }
}

// The code points PCRE2 on its own folds with some other: with the cased
// ones, every code point a literal or a back-reference could match beyond
// itself.
const std::vector<char32_t>& pcre2_folded_code_points() {
  static const std::vector<char32_t> folded = [] {
    std::set<char32_t> found;
    walk_every_pair(
        comparable_code_points(),
        [](std::span<const char32_t> members, std::span<const char32_t> others) {
          return pcre2_matched_among(class_of(members, Syntax::pcre2), others);
        },
        [&](std::span<const char32_t>, std::span<const char32_t>, const std::vector<char32_t>& matched) {
          found.insert(matched.begin(), matched.end());
        });
    return std::vector<char32_t>(found.begin(), found.end());
  }();
  return folded;
}

// What literals and back-references are walked over: the cased code points
// and those PCRE2 folds with another.
const std::vector<char32_t>& walked_code_points() {
  static const std::vector<char32_t> walked = [] {
    std::set<char32_t> all(cased_code_points().code_points.begin(), cased_code_points().code_points.end());
    all.insert(pcre2_folded_code_points().begin(), pcre2_folded_code_points().end());
    return std::vector<char32_t>(all.begin(), all.end());
  }();
  return walked;
}

std::vector<char32_t> matched(const std::string& expression) { return matched_among(expression, walked_code_points()); }

// The walked code points among the rule's equals of c.
std::vector<char32_t> walked_equals(char32_t c) {
  std::vector<char32_t> equals;
  for (const char32_t d : rule_equals(c)) {
    if (std::binary_search(walked_code_points().begin(), walked_code_points().end(), d)) equals.push_back(d);
  }
  return equals;
}

// PCRE2 alone folds more than the rule allows (the walk's own check that
// it finds what it must correct): Unicode 15.1's pairs without simple
// mappings among them.
TEST(RegexCaseRule, TheWalkFindsThePairsPcre2FoldsWithoutSimpleMappings) {
  const std::vector<char32_t>& folded = pcre2_folded_code_points();
  for (const char32_t c : {0x0390, 0x03B0, 0x1FD3, 0x1FE3, 0xFB05, 0xFB06}) {
    EXPECT_TRUE(std::binary_search(folded.begin(), folded.end(), static_cast<char32_t>(c))) << escaped(c);
    EXPECT_EQ(rule_equals(c), std::vector<char32_t>{static_cast<char32_t>(c)}) << escaped(c);
  }
}

TEST(RegexCaseRule, ClassesMatchNoCodePointBeyondTheRuleOverEveryPair) {
  int mismatches = 0;
  walk_every_pair(
      comparable_code_points(),
      [](std::span<const char32_t> members, std::span<const char32_t> others) {
        return matched_among(class_of(members), others);
      },
      [&](std::span<const char32_t> members, std::span<const char32_t> others, const std::vector<char32_t>& found) {
        std::set<char32_t> equal;
        for (const char32_t c : members) {
          const std::vector<char32_t> equals = rule_equals(c);
          equal.insert(equals.begin(), equals.end());
        }
        std::vector<char32_t> expected;
        for (const char32_t d : others) {
          if (equal.count(d)) expected.push_back(d);
        }
        if (found == expected || ++mismatches > 10) return;
        std::vector<char32_t> wrong;
        std::set_symmetric_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                                      std::back_inserter(wrong));
        ADD_FAILURE() << "a class of " << members.size() << " code points from " << escaped(members.front())
                      << " caselessly " << (std::binary_search(found.begin(), found.end(), wrong.front()) ? "matches " : "misses ")
                      << escaped(wrong.front());
      });
}

TEST(RegexCaseRule, LiteralsAndClassesMatchExactlyTheirEqualsOverEveryCasedOrFoldedCodePoint) {
  const std::vector<char32_t>& walked = walked_code_points();
  ASSERT_GT(walked.size(), 2000u);
  int mismatches = 0;
  for (const char32_t c : walked) {
    const std::vector<char32_t> expected = walked_equals(c);
    for (const std::string& expression : {escaped(c), in_class("[", escaped(c))}) {
      if (matched(expression) != expected && ++mismatches <= 10) {
        ADD_FAILURE() << expression << " caselessly does not match exactly its equals";
      }
    }
    std::vector<char32_t> others;
    std::set_difference(walked.begin(), walked.end(), expected.begin(), expected.end(),
                        std::back_inserter(others));
    if (matched(in_class("[^", escaped(c))) != others && ++mismatches <= 10) {
      ADD_FAILURE() << "[^" << escaped(c) << "] caselessly does not match exactly the non-equals";
    }
  }
}

TEST(RegexCaseRule, NoCodePointWithoutMappingsEqualsOneWithThem) {
  std::string all_cased = "[^";
  for (const char32_t c : cased_code_points().code_points) all_cased += escaped(c);
  all_cased += "]";
  std::string text;
  std::vector<char32_t> uncased;
  for (char32_t c = 0; c <= 0x2FFFF; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || !testing::comparable_with_icu(c)) continue;
    if (std::binary_search(cased_code_points().code_points.begin(), cased_code_points().code_points.end(), c)) {
      continue;
    }
    append_utf8(text, c);
    uncased.push_back(c);
  }
  EXPECT_EQ(spans_of(all_cased, text, false).size(), uncased.size());
}

// A caseless back-reference compares by the rule, except where the captured
// and the compared letter are both among the few whose equals do not form a
// closed set (i, I, İ, ı and θ, Θ, ϑ, ϴ) and PCRE2 finds them unequal: there
// the captured text is not known when the expression is translated, and
// PCRE2's own sets decide.
TEST(RegexCaseRule, BackReferencesCompareByTheRuleOutsideTheOpenSets) {
  const auto closed = [&](char32_t c) {
    const std::vector<char32_t> equals = rule_equals(c);
    return std::all_of(equals.begin(), equals.end(), [&](char32_t d) { return rule_equals(d) == equals; });
  };
  // Pairs an engine might confuse: members of one connected set by the
  // rule, and what PCRE2 alone folds together.
  const std::vector<char32_t>& walked = walked_code_points();
  std::string text;
  std::vector<std::pair<char32_t, char32_t>> pairs;
  std::vector<bool> expected;
  for (const char32_t c : walked) {
    std::set<char32_t> reach;
    for (const char32_t d : rule_equals(c)) {
      const std::vector<char32_t> equals = rule_equals(d);
      reach.insert(equals.begin(), equals.end());
    }
    const std::vector<char32_t> folded = pcre2_matched_among(class_of(std::vector<char32_t>{c}, Syntax::pcre2), walked);
    reach.insert(folded.begin(), folded.end());
    for (const char32_t d : reach) {
      const bool equal = equal_by_rule(c, d);
      if (!closed(c) && !closed(d) && equal) continue;
      append_utf8(text, c);
      append_utf8(text, d);
      text += '\n';
      pairs.push_back({c, d});
      expected.push_back(equal);
    }
  }
  const SpanList spans = spans_of("(.)\\1", text, false);
  std::vector<bool> found(expected.size(), false);
  for (const MatchSpan& span : spans) found[span.start / 3] = true;
  int mismatches = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (found[i] != expected[i] && ++mismatches <= 10) {
      ADD_FAILURE() << "(.)\\1 caselessly " << (expected[i] ? "misses " : "matches ") << escaped(pairs[i].first)
                    << escaped(pairs[i].second);
    }
  }
}

}  // namespace
}  // namespace quorvel
