// What the conformance file cannot show: the shorthand classes over every
// code point, the failure texts, the backtracking limits and the reuse of
// match state between calls.
#include <algorithm>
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
// The shorthand classes, proved over every code point.

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Every code point that UTF-8 can carry, in order; code point index i of the
// text is all_code_points()[i].
const std::vector<char32_t>& all_code_points() {
  static const std::vector<char32_t> code_points = [] {
    std::vector<char32_t> result;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
      if (!is_surrogate(c)) result.push_back(c);
    }
    return result;
  }();
  return code_points;
}

const std::string& all_code_points_text() {
  static const std::string text = [] {
    std::string result;
    for (const char32_t c : all_code_points()) append_utf8(result, c);
    return result;
  }();
  return text;
}

bool icu_word(char32_t c) {
  return c == '_' || (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}
bool icu_digit(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }
bool icu_word_but_not_digit(char32_t c) { return icu_word(c) && !icu_digit(c); }

using Membership = bool (*)(char32_t);

struct SetCase {
  const char* expression;
  Membership member;
  bool negated;
};

const SetCase kSetCases[] = {
    {"\\w", icu_word, false},        {"\\W", icu_word, true},         {"[\\w]", icu_word, false},
    {"[^\\w]", icu_word, true},      {"[^\\W]", icu_word, false},     {"[\\W]", icu_word, true},
    {"[\\W\\d]", icu_word_but_not_digit, true},  // a complement within a union
    {"[^\\W\\d]", icu_word_but_not_digit, false},
    {"\\d", icu_digit, false},       {"\\D", icu_digit, true},        {"[\\d]", icu_digit, false},
    {"[^\\d]", icu_digit, true},     {"\\s", is_whitespace, false},   {"\\S", is_whitespace, true},
    {"[\\s]", is_whitespace, false}, {"[^\\s]", is_whitespace, true}, {"[\\S]", is_whitespace, true},
};

std::vector<WordClassForm> correct_forms_here() {
  std::vector<WordClassForm> forms = {WordClassForm::unicode_properties};
  if (word_class_form_for_linked_pcre2() == WordClassForm::pcre2_builtin) {
    forms.push_back(WordClassForm::pcre2_builtin);
  }
  return forms;
}

std::vector<bool> matched_code_points(const SpanList& spans) {
  std::vector<bool> matched(all_code_points().size(), false);
  for (const MatchSpan& span : spans) {
    for (std::uint32_t i = span.start; i < span.end; ++i) matched[i] = true;
  }
  return matched;
}

TEST(RegexShorthandSets, MatchExactlyTheirDefinitionOverEveryCodePoint) {
  for (const WordClassForm form : correct_forms_here()) {
    for (const bool case_sensitive : {true, false}) {
      for (const SetCase& set : kSetCases) {
        Result<Regex> regex = Regex::compile(set.expression, case_sensitive, form);
        ASSERT_TRUE(regex) << set.expression;
        SpanList spans;
        ASSERT_FALSE(find_all(regex.value(), all_code_points_text(), spans));
        const std::vector<bool> matched = matched_code_points(spans);
        int mismatches = 0;
        for (std::size_t i = 0; i < matched.size() && mismatches < 5; ++i) {
          const char32_t c = all_code_points()[i];
          if (!testing::comparable_with_icu(c)) continue;
          if (matched[i] != (set.member(c) != set.negated)) {
            ++mismatches;
            ADD_FAILURE() << set.expression << (case_sensitive ? "" : " (ignoring case)") << " form "
                          << static_cast<int>(form) << " is wrong on U+" << std::hex
                          << static_cast<unsigned>(c);
          }
        }
      }
    }
  }
}

// \b and \B are defined by \w: every position between a word and a non-word
// code point (or a text edge next to a word code point) is a boundary.
TEST(RegexShorthandSets, WordBoundariesFollowTheWordSetOverEveryCodePoint) {
  const std::vector<char32_t>& code_points = all_code_points();
  const auto word_at = [&](std::size_t i) { return i < code_points.size() && icu_word(code_points[i]); };
  const auto comparable = [&](std::size_t position) {
    return (position == 0 || testing::comparable_with_icu(code_points[position - 1])) &&
           (position == code_points.size() || testing::comparable_with_icu(code_points[position]));
  };
  for (const WordClassForm form : correct_forms_here()) {
    for (const bool boundary : {true, false}) {
      Result<Regex> regex = Regex::compile(boundary ? "\\b" : "\\B", true, form);
      ASSERT_TRUE(regex);
      SpanList spans;
      ASSERT_FALSE(find_all(regex.value(), all_code_points_text(), spans));
      std::vector<bool> found(code_points.size() + 1, false);
      for (const MatchSpan& span : spans) found[span.start] = true;
      int mismatches = 0;
      for (std::size_t p = 0; p <= code_points.size() && mismatches < 5; ++p) {
        if (!comparable(p)) continue;
        const bool before = p > 0 && word_at(p - 1);
        const bool is_boundary = before != word_at(p);
        if (found[p] != (is_boundary == boundary)) {
          ++mismatches;
          ADD_FAILURE() << (boundary ? "\\b" : "\\B") << " form " << static_cast<int>(form)
                        << " is wrong at position " << p;
        }
      }
    }
  }
}

// Beside a letter the boundary tests only the other side; beside a group
// whose every branch begins (or ends) with a word character too. Each code
// point c stands in a line "c" "ab" "c", so every expression meets it on
// both sides of "ab" and matches at most once a line.
TEST(RegexShorthandSets, BoundariesBesideAWordCharacterTestTheOtherSideOverEveryCodePoint) {
  std::string text;
  std::vector<char32_t> compared;
  for (const char32_t c : all_code_points()) {
    if (!testing::comparable_with_icu(c) || c == 'a' || c == 'b' || c == 'x' || c == '\n') continue;
    compared.push_back(c);
    append_utf8(text, c);
    text += "ab";
    append_utf8(text, c);
    text += '\n';
  }
  const struct {
    const char* expression;
    bool matches_beside_word;  // a line matches when its c is a word character
  } cases[] = {
      {"\\bab", false},          {"ab\\b", false},          {"\\Bab", true},
      {"ab\\B", true},           {"\\b(?:ab|a)b", false},   {"(?:ab|xab)\\b", false},
      {"\\b(?:x|[ab])+b", false}, {"\\B(?:\\w)b", true},     {"a(?:b|\\d)\\B", true},
  };
  for (const auto& c : cases) {
    const auto expected = std::count_if(compared.begin(), compared.end(),
                                        [&](char32_t code_point) { return icu_word(code_point) == c.matches_beside_word; });
    EXPECT_EQ(spans_of(c.expression, text, true).size(), static_cast<std::size_t>(expected)) << c.expression;
  }
}

// Letters and digits that Unicode 16 added, which the dialect knows through
// PCRE2 10.46's tables although the system's ICU does not (values from the
// Unicode 16.0 character database).
TEST(RegexShorthandSets, KnowTheLettersAndDigitsOfUnicode16) {
  const struct {
    const char* expression;
    const char* text;
    bool case_sensitive;
    SpanList spans;
  } cases[] = {
      // U+1C89 CYRILLIC CAPITAL LETTER TJE, U+1C8A its small letter.
      {"\\w+", "\u1C89\u1C8A", true, {{0, 2}}},
      {"\\b\u1C8A\\b", "x \u1C89 \u1C8A", false, {{2, 3}, {4, 5}}},
      // U+A7CB LATIN CAPITAL LETTER RAMS HORN, uppercase of U+0264.
      {"\u0264", "\uA7CB \u0264", false, {{0, 1}, {2, 3}}},
      {"[\\w]\\b", "\uA7CB", true, {{0, 1}}},
      // U+10D40 GARAY DIGIT ZERO.
      {"\\d", "\U00010D40", true, {{0, 1}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spans_of(c.expression, c.text, c.case_sensitive), c.spans) << c.expression << " on " << c.text;
  }
}

// ---------------------------------------------------------------------------
// Failure descriptions: what is wrong and where, in code points.

struct InvalidCase {
  const char* expression;
  const char* description;
};

const InvalidCase kInvalidCases[] = {
    {"ab|*", "nothing to repeat at position 3"},
    {"é€*+?", "multiple repeat at position 4"},  // positions count code points, not bytes
    {"\\p{L}", "bad escape \\p at position 0"},
    {"ab\\", "bad escape (end of pattern) at position 2"},
    {"x(?<=a|bc)", "look-behind requires fixed-width pattern at position 1"},
    {"(?<=a+)b", "look-behind requires fixed-width pattern at position 0"},
    {"a(?i)", "global flags not at the start of the expression at position 1"},
    {"(?iz)a", "unknown flag at position 3"},
    {"[z-a]", "bad character range z-a at position 1"},
    {"[\\w-z]", "bad character range \\w-z at position 1"},
    {"x[ab", "unterminated character set at position 1"},
    {"a(b", "missing ), unterminated subpattern at position 1"},
    {"a)b", "unbalanced parenthesis at position 1"},
    {"(a)\\2", "invalid group reference 2 at position 3"},
    {"(a\\1)", "cannot refer to an open group at position 2"},
    {"(?P<n>a)(?P=m)", "unknown group name 'm' at position 8"},
    {"(?P<n>a)(?P<n>b)", "redefinition of group name 'n' at position 8"},
    {"(?<n>a)", "unknown extension ?<n (named groups are written (?P<name>...)) at position 0"},
    {"\\N{NO SUCH NAME}", "undefined character name 'NO SUCH NAME' at position 0"},
    {"\\x4g", "incomplete escape \\x4 at position 0"},
    {"\\U00110000", "bad escape \\U00110000 at position 0"},
    {"a{3,2}", "min repeat greater than max repeat at position 1"},
    {"a{70000}", "repetition count above 65535 at position 1"},
};

TEST(RegexFailures, DescribeTheProblemAndItsPosition) {
  for (const InvalidCase& c : kInvalidCases) {
    const Result<Regex> regex = Regex::compile(c.expression, false);
    if (regex) {
      ADD_FAILURE() << c.expression << " compiled";
      continue;
    }
    EXPECT_EQ(regex.failure(), c.description) << c.expression;
  }
}

// ---------------------------------------------------------------------------
// The match loop under load.

std::string repeated_line(std::string_view line, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += line;
  return text;
}

TEST(RegexMatchLimits, ExponentialBacktrackingIsAFailureNotAHang) {
  // Each word can be split between the two repetitions in many ways, and the
  // final "!" makes every split fail.
  const std::string text = repeated_line("the quick brown fox ", 200) + "!";
  Result<Regex> regex = Regex::compile("(\\w+\\s?)+$", false);
  ASSERT_TRUE(regex);
  SpanList spans;
  const std::optional<Failure> failure = find_all(regex.value(), text, spans);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->description.find("backtracks too much"), std::string::npos) << failure->description;
}

TEST(RegexMatchLimits, GroupRepeatedOverMegabytesStillMatches) {
  // About 32 bytes of JIT stack per repetition: far beyond the default stack.
  const std::string text = repeated_line("ab cd\n", 3'000'000);
  const std::uint32_t length = static_cast<std::uint32_t>(text.size());
  EXPECT_EQ(spans_of("(?:.|\\n)*", text), (SpanList{{0, length}, {length, length}}));
}

// ---------------------------------------------------------------------------
// Match state is kept between calls and never shared between copies.

TEST(RegexMatchState, ReusedAcrossCallsAndIndependentInCopies) {
  Result<Regex> compiled = Regex::compile("(\\w)(\\w)*", false);
  ASSERT_TRUE(compiled);
  const Regex& regex = compiled.value();
  SpanList first;
  ASSERT_FALSE(find_all(regex, "ab cd", first));
  EXPECT_EQ(first, (SpanList{{0, 2}, {3, 5}}));
  SpanList second = {{9, 9}};  // find_all appends
  ASSERT_FALSE(find_all(regex, "é x", second));
  EXPECT_EQ(second, (SpanList{{9, 9}, {0, 1}, {2, 3}}));

  const Regex copy = regex;
  SpanList from_copy;
  ASSERT_FALSE(find_all(copy, "xyz", from_copy));
  EXPECT_EQ(from_copy, (SpanList{{0, 3}}));
}

// Long texts are searched a few kilobytes of start positions at a time; the
// seams between those stretches must not show in the spans.
TEST(RegexLongTexts, SpansAreTheSameAcrossSearchStretches) {
  std::string accents;  // two bytes per character
  for (int i = 0; i < 5000; ++i) accents += "\u00e9";
  const std::string text = accents + "x" + accents + "x";

  EXPECT_EQ(spans_of("x", text), (SpanList{{5000, 5001}, {10001, 10002}}));
  EXPECT_EQ(spans_of("(?<=\u00e9)x", text), (SpanList{{5000, 5001}, {10001, 10002}}));
  EXPECT_EQ(spans_of("\u00e9+", text), (SpanList{{0, 5000}, {5001, 10001}}));
  const SpanList empties = spans_of("y*", accents);
  ASSERT_EQ(empties.size(), 5001u);
  for (std::uint32_t i = 0; i < empties.size(); ++i) ASSERT_EQ(empties[i], (MatchSpan{i, i}));
  const SpanList lazy = spans_of("x*?", text);
  EXPECT_EQ(lazy.size(), 10005u);  // an empty match at each of the 10,003 positions, and each x
}

// A slow expression must not keep a replaced search busy: the stop request
// is heard between match attempts.
TEST(RegexStop, EndsTheLoopBetweenAttempts) {
  Result<Regex> compiled = Regex::compile("a", true);
  ASSERT_TRUE(compiled);
  int attempts = 0;
  SpanList spans;
  SpanCollector collector(spans);
  TextSearchOptions options;
  options.should_stop = [&attempts] { return ++attempts > 3; };
  EXPECT_EQ(search_text(compiled.value(), "aaaaaaaaaa", collector, options).reason, TextSearchEnd::Reason::stop_requested);
  EXPECT_EQ(spans, (SpanList{{0, 1}, {1, 2}, {2, 3}}));
}

}  // namespace
}  // namespace quorvel
