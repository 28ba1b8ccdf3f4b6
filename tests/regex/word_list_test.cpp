// Alternations too large for one PCRE2 code: word lists of thousands of
// words, split into parts that together give exactly the whole's matches.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/regex/alternation_split.h"
#include "core/regex/match_search.h"
#include "core/regex/regex_engine.h"
#include "tests/regex/regex_test_support.h"

namespace quorvel {
namespace {

using testing::spans_of;

std::string fixture_text() {
  std::ifstream in(std::string(QUORVEL_REGEX_FIXTURE_DIR) + "/affixes.txt", std::ios::binary);
  EXPECT_TRUE(in);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string lowercase(std::string word) {
  for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return word;
}

// 20,000 words: every word of the text, their beginnings (which \b must
// keep from matching inside a word), and made-up words the text lacks, in
// a shuffled order.
std::vector<std::string> word_list(const std::string& text) {
  std::set<std::string> words;
  std::string word;
  for (const char c : text + " ") {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      word += c;
    } else if (!word.empty()) {
      words.insert(lowercase(word));
      for (std::size_t length = 3; length < word.size(); ++length) words.insert(lowercase(word.substr(0, length)));
      word.clear();
    }
  }
  std::mt19937 random(7);
  while (words.size() < 20'000) {
    std::string made_up = "q";
    for (int i = 0; i < 6; ++i) made_up += static_cast<char>('a' + random() % 26);
    words.insert(made_up);
  }
  std::vector<std::string> list(words.begin(), words.end());
  std::shuffle(list.begin(), list.end(), random);
  return list;
}

std::string joined(const std::vector<std::string>& words, std::size_t first, std::size_t last) {
  std::string text;
  for (std::size_t i = first; i < last; ++i) text += (i > first ? "|" : "") + words[i];
  return text;
}

// The word as a list may hold it: lower case, capitalised or upper case.
std::string recased(const std::string& word, std::size_t choice) {
  std::string result = word;
  if (choice % 3 == 1) result[0] = static_cast<char>(result[0] - 32);
  if (choice % 3 == 2) {
    for (char& c : result) c = static_cast<char>(c - 32);
  }
  return result;
}

// Each word's matches in the given context, sorted by start: with a
// boundary on both sides no two words match at one start, so the list's
// matches are their union.
SpanList one_by_one(const std::vector<std::string>& words, const std::string& before, const std::string& after,
                    const std::string& text, bool case_sensitive) {
  SpanList spans;
  for (const std::string& word : words) {
    const SpanList found = spans_of(before + word + after, text, case_sensitive);
    spans.insert(spans.end(), found.begin(), found.end());
  }
  std::sort(spans.begin(), spans.end(), [](MatchSpan a, MatchSpan b) { return a.start < b.start; });
  return spans;
}

// The spellings pattern files use for a word list, all too large for one
// PCRE2 code: a capturing group, flags on the group, and look-arounds that
// keep hyphenated words whole.
TEST(RegexWordLists, TwentyThousandWordsMatchAsTheWordsOneByOne) {
  const std::string text = fixture_text();
  std::vector<std::string> words = word_list(text);
  // Mixed case, as lists are written: "Moses" beside "mercy".
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = recased(words[i], i);
  const struct {
    const char* before;  // around the list
    const char* after;
    const char* word_before;  // around each word searched alone
    const char* word_after;
    bool case_sensitive;
  } spellings[] = {
      {"\\b(?:", ")\\b", "\\b", "\\b", false},
      {"\\b(?:", ")\\b", "\\b", "\\b", true},
      {"\\b(", ")\\b", "\\b", "\\b", false},
      {"\\b(?i:", ")\\b", "(?i)\\b", "\\b", true},
      {"(?<![\\w-])(?:", ")(?![\\w-])", "(?<![\\w-])", "(?![\\w-])", false},
  };
  for (const auto& spelling : spellings) {
    const std::string expression = spelling.before + joined(words, 0, words.size()) + spelling.after;
    Result<Regex> list = Regex::compile(expression, spelling.case_sensitive);
    ASSERT_TRUE(list) << spelling.before << ": " << list.failure();
    EXPECT_EQ(list.value().search_form(), Regex::SearchForm::word_tree) << spelling.before;
    SpanList spans;
    ASSERT_FALSE(find_all(list.value(), text, spans));
    EXPECT_EQ(spans, one_by_one(words, spelling.word_before, spelling.word_after, text, spelling.case_sensitive))
        << spelling.before << (spelling.case_sensitive ? " case-sensitive" : " caseless");
    EXPECT_GT(spans.size(), spelling.case_sensitive ? 100u : 400u) << spelling.before;
  }
}

// 20,000 made-up words that never match, around the alternatives a test
// puts first or last, so that they fall in different parts.
std::vector<std::string> filler() {
  std::vector<std::string> words;
  std::mt19937 random(11);
  for (int i = 0; i < 20'000; ++i) {
    std::string word = "z";
    for (int j = 0; j < 7; ++j) word += static_cast<char>('a' + random() % 26);
    words.push_back(word);
  }
  return words;
}

TEST(RegexWordLists, AmongEqualStartsTheEarlierAlternativeWinsAcrossParts) {
  std::vector<std::string> words = filler();
  const struct {
    std::string first;
    std::string last;
    const char* text;
    SpanList spans;
  } cases[] = {
      {"ab", "abc", "abc abc", {{0, 2}, {4, 6}}},
      {"abc", "ab", "abc ab", {{0, 3}, {4, 6}}},
      {"b", "abc", "abc", {{0, 3}}},  // leftmost first, whatever the order
      {"x", "", "ax", {{0, 0}, {1, 2}, {2, 2}}},  // an empty alternative, refused right after an empty match
      // Within one part the words become a tree of common beginnings, in
      // their order (the spans are Python's re for the same alternation).
      {"ab|a|abc", "q", "abc", {{0, 2}}},
      {"abc|a|ab", "q", "abc ab", {{0, 3}, {4, 5}}},
      {"x|", "y", "xy", {{0, 1}, {1, 1}, {1, 2}, {2, 2}}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> list = {c.first};
    list.insert(list.end(), words.begin(), words.end());
    list.push_back(c.last);
    Result<Regex> regex = Regex::compile("(?:" + joined(list, 0, list.size()) + ")", false);
    ASSERT_TRUE(regex) << regex.failure();
    EXPECT_NE(regex.value().search_form(), Regex::SearchForm::whole);
    SpanList spans;
    ASSERT_FALSE(find_all(regex.value(), c.text, spans));
    EXPECT_EQ(spans, c.spans) << c.first << " first, " << c.last << " last, on " << c.text;
  }
}

// A word list is searched in one pass: at each position where a word may
// begin, the tree of its words is walked along the text. Also where a
// character beyond ASCII equals a word's letter by the case rule (first or
// later in the word, one or more bytes long), for words beyond ASCII, where
// words overlap and the context after them decides, and without a group
// around the list. Where the context before the list consumes text, the
// list is searched in parts.
TEST(RegexWordLists, AWordTreeFindsWhatTheListAsWrittenFinds) {
  using Form = Regex::SearchForm;
  const std::vector<std::string> words = filler();
  const struct {
    const char* context;  // % stands for the list
    bool case_sensitive;
    const char* text;
    SpanList spans;
    Form form;
  } cases[] = {
      // The Kelvin sign, the long s, the dotted and the dotless i.
      {"\\b(?:%)\\b", false, "\u212Ain \u017Fin \u0130ris \u0131on kiss Kin ki\u017F\u017F ta\u212Ae",
       {{0, 3}, {4, 7}, {8, 12}, {13, 16}, {17, 21}, {22, 25}, {26, 30}, {31, 35}}, Form::word_tree},
      {"\\b(?:%)\\b", true, "\u212Ain kin Kin sin KISS taKe", {{4, 7}, {12, 15}, {16, 20}}, Form::word_tree},
      {"(?i)\\b(?:%)\\b", true, "KIN Sin", {{0, 3}, {4, 7}}, Form::word_tree},
      {"(?<![\\w-])(?:%)(?![\\w-])", false, "kin-kin sin", {{8, 11}}, Form::word_tree},
      // "tak" comes before "take" and "taken": the boundary after it decides.
      {"\\b(?:%)\\b", false, "take taken tak takes", {{0, 4}, {5, 10}, {11, 14}}, Form::word_tree},
      {"(?:%)", false, "take taken", {{0, 3}, {5, 8}}, Form::word_tree},
      {"\\b(?:%)s?\\b", false, "takes taken", {{0, 5}, {6, 11}}, Form::word_tree},
      // Words beyond ASCII: symbol theta and final sigma equal theta and
      // sigma by the case rule.
      {"\\b(?:%)\\b", false, "CAF\u00C9 Caf\u00E9 cafe \u03D1\u0395\u038C\u03A3", {{0, 4}, {5, 9}, {15, 19}}, Form::word_tree},
      {"\\b(?:%)\\b", true, "CAF\u00C9 caf\u00E9 \u03B8\u03B5\u03CC\u03C2", {{5, 9}}, Form::word_tree},
      // Words that begin with an apostrophe or a hyphen.
      {"(?:%)", false, "'Tis twofold -fold", {{0, 4}, {13, 18}}, Form::word_tree},
      {"%", false, "skin", {{1, 4}}, Form::word_tree},
      {"x(?:%)", false, "xkin kin xSIN", {{0, 4}, {9, 13}}, Form::parts},
  };
  for (const auto& c : cases) {
    std::vector<std::string> list = {"kin",  "sin", "Iris",          "ion",   "KISS", "'tis", "-fold",
                                     "tak",  "taken", "take", "caf\u00E9", "\u03B8\u03B5\u03CC\u03C3"};
    list.insert(list.end(), words.begin(), words.end());
    std::string expression = c.context;
    expression.replace(expression.find('%'), 1, joined(list, 0, list.size()));
    const Result<Regex> regex = Regex::compile(expression, c.case_sensitive);
    ASSERT_TRUE(regex) << c.context << ": " << regex.failure();
    EXPECT_EQ(regex.value().search_form(), c.form) << c.context;
    SpanList spans;
    ASSERT_FALSE(find_all(regex.value(), c.text, spans));
    EXPECT_EQ(spans, c.spans) << c.context << " on " << c.text;
  }
}

// One step of the walk finds only a match that starts within its window,
// as the searcher asks for it.
TEST(RegexWordLists, AWordTreeKeepsToTheStartsAsked) {
  std::vector<std::string> list = {"kin", "sin"};
  const std::vector<std::string> words = filler();
  list.insert(list.end(), words.begin(), words.end());
  const Result<Regex> regex = Regex::compile("\\b(?:" + joined(list, 0, list.size()) + ")\\b", false);
  ASSERT_TRUE(regex) << regex.failure();
  ASSERT_EQ(regex.value().search_form(), Regex::SearchForm::word_tree);
  const std::string text = "zz kin skin sin";
  Regex::Matcher matcher(regex.value(), text);
  const struct {
    std::size_t from;
    std::size_t last_start;
    std::optional<std::pair<std::size_t, std::size_t>> span;
  } steps[] = {
      {0, 2, std::nullopt},
      {0, 3, std::pair<std::size_t, std::size_t>{3, 6}},
      {4, 11, std::nullopt},  // "kin" inside "skin" is no word
      {4, 12, std::pair<std::size_t, std::size_t>{12, 15}},
      {12, 12, std::pair<std::size_t, std::size_t>{12, 15}},
      {13, 15, std::nullopt},
  };
  for (const auto& step : steps) {
    const std::optional<ByteSpan> found = matcher.find(step.from, step.last_start, false);
    ASSERT_EQ(found.has_value(), step.span.has_value()) << step.from << ".." << step.last_start;
    if (found) EXPECT_EQ(std::make_pair(found->start, found->end), *step.span) << step.from << ".." << step.last_start;
  }
}

TEST(RegexWordLists, OnlyAnAlternationInFixedContextIsSplit) {
  const struct {
    const char* expression;
    bool case_sensitive;
    std::vector<std::string_view> alternatives;  // empty: not split
    const char* whole;                             // the parts' context around them all
    bool ignores_case;
  } cases[] = {
      {"\\b(?:a|b)\\b", true, {"a", "b"}, "\\b(?:a|b)\\b", false},
      {"(?i)\\b(?:a|b[|)]|c)s?", true, {"a", "b[|)]", "c"}, "(?i)\\b(?:a|b[|)]|c)s?", true},
      {"a(b)|c", false, {"a(b)", "c"}, "a(b)|c", true},
      // A capture no back-reference reads is seen nowhere.
      {"\\b(a|b)\\b", false, {"a", "b"}, "\\b(?:a|b)\\b", true},
      {"(?P<w>a|b)x", false, {"a", "b"}, "(?:a|b)x", true},
      {"\\b(?i:a|b)\\b", true, {"a", "b"}, "\\b(?i:a|b)\\b", true},
      {"(?i)(?-i:a|b)", false, {"a", "b"}, "(?i)(?-i:a|b)", false},
      // Look-arounds make no choices.
      {"(?<![\\w-])(?:a|b)(?![\\w-])", false, {"a", "b"}, "(?<![\\w-])(?:a|b)(?![\\w-])", true},
      {"(?<=x?)(?:a|b)", false, {"a", "b"}, "(?<=x?)(?:a|b)", true},
      {"a?(?:x|y)", false, {}, "", false},        // the head makes a choice first
      {"(?<=x)?(?:x|y)", false, {}, "", false},   // so does an optional look-behind
      {"(?:x|y)+", false, {}, "", false},         // the group is repeated
      {"(?>x|xy)z", false, {}, "", false},        // an atomic group never gives back
      {"(?x:a b|c)", false, {}, "", false},       // spaces that are not there
      {"(a)\\1|b", false, {}, "", false},       // group numbers change across parts
      {"(a|b)\\1", false, {}, "", false},
      {"(?P<w>a)(?P=w)|b", false, {}, "", false},
      {"(?x)a # x|y\n|b", false, {}, "", false}, // comments may hide syntax
      {"(?:x|y)(?:z)", false, {}, "", false},     // two groups
      {"(?:xy)", false, {}, "", false},           // nothing to split
  };
  for (const auto& c : cases) {
    const std::optional<SplitAlternation> split = split_top_level_alternation(c.expression, c.case_sensitive);
    if (c.alternatives.empty()) {
      EXPECT_FALSE(split) << c.expression;
      continue;
    }
    ASSERT_TRUE(split) << c.expression;
    EXPECT_EQ(split->alternatives, c.alternatives) << c.expression;
    EXPECT_EQ(split->part(0, split->alternatives.size()), c.whole);
    EXPECT_EQ(split->ignores_case, c.ignores_case) << c.expression;
  }
}

// Factored into a tree, a list keeps which word wins at each position:
// the earlier of two that match at one start, so "ab|a" and "a|ab" differ.
// The spans are those of the list as written (Python's re agrees).
TEST(RegexWordLists, TheTreeKeepsTheOrderWhereWordsShareAStart) {
  const struct {
    const char* words;
    const char* text;
    bool case_sensitive;
    SpanList spans;
  } cases[] = {
      {"ab|a", "ab a", false, {{0, 2}, {3, 4}}},
      {"a|ab", "ab a", false, {{0, 1}, {3, 4}}},
      {"abc|a|ab", "abc ab", false, {{0, 3}, {4, 5}}},
      {"x|xy|", "xy", false, {{0, 1}, {1, 1}, {2, 2}}},
      {"|x", "x", false, {{0, 0}, {0, 1}, {1, 1}}},
      // Caselessly "Moses" and "mercy" share their m, and "MO" before
      // "moses" still wins where both match.
      {"Moses|mercy|MO|moses", "moses MERCY Mo", false, {{0, 5}, {6, 11}, {12, 14}}},
      {"MO|Moses", "moses", false, {{0, 2}}},
      {"Moses|mercy|moses", "moses Moses MERCY mercy", true, {{0, 5}, {6, 11}, {18, 23}}},
      // The Kelvin sign and the long s are k and s caselessly.
      {"kin|sin|Kiss", "\u212Ain \u017Fin kI\u017F\u017F", false, {{0, 3}, {4, 7}, {8, 12}}},
      {"it's|its|it-s|it s", "its it's it-s it s", false, {{0, 3}, {4, 8}, {9, 13}, {14, 18}}},
  };
  // Never-matching words make each list long enough to be factored.
  std::vector<std::string> padding;
  for (std::size_t i = 0; i < Regex::kFactoredListSize; ++i) padding.push_back("zq" + std::to_string(i));
  for (const auto& c : cases) {
    for (const char* context : {"(?:%)", "\\b(?:%)\\b", "\\b(%)"}) {
      const std::string list = std::string(c.words) + "|" + joined(padding, 0, padding.size());
      std::string expression = context;
      expression.replace(expression.find('%'), 1, list);
      if (std::string_view(context).find("\\b") != std::string_view::npos) {
        // Only the boundaries' effect differs: compared with the list as
        // written, short enough to stay as it is.
        std::string written = context;
        written.replace(written.find('%'), 1, c.words);
        EXPECT_EQ(spans_of(expression, c.text, c.case_sensitive), spans_of(written, c.text, c.case_sensitive))
            << expression.substr(0, 40) << " on " << c.text;
      } else {
        EXPECT_EQ(spans_of(expression, c.text, c.case_sensitive), c.spans) << c.words << " on " << c.text;
      }
    }
  }
}

// Many short words over a small alphabet, in random order and case, so
// that prefixes collide everywhere: the list searched as a tree of words,
// as one code or in parts finds what the list as written finds. Made-up
// words that the texts cannot hold make a list too large for one code. One alphabet is ASCII's
// letters with the characters beyond it that equal them by the case rule;
// the other holds characters beyond ASCII whose equals by the rule are not
// closed sets (theta, symbol theta, capital theta symbol), a title-case
// letter and the sharp s.
TEST(RegexWordLists, RandomListsOfCollidingWordsMatchAsWritten) {
  std::mt19937 random(26);
  const struct {
    std::vector<std::string> letters;
    std::vector<std::string> text_characters;
  } alphabets[] = {
      {{"a", "b", "A", "B", "k", "s", "i", "I"},
       {"a", "b", "A", "B", "k", "s", "i", "\u017F", "\u212A", "\u0130", "\u0131", " ", " "}},
      {{"\u03B8", "\u03D1", "\u03F4", "\u01C5", "\u01C6", "\u00DF", "\u00E9", "\u00C9", "e", "s", "\u017F",
        "\u212A", "\u0131"},
       {"\u03B8", "\u03D1", "\u03F4", "\u0398", "\u01C4", "\u01C5", "\u01C6", "\u00DF", "\u1E9E", "\u00E9",
        "\u00C9", "e", "E", "s", "S", "\u017F", "k", "K", "i", "I", " "}},
  };
  // What stands around the list (%), which the tree of words leaves to
  // PCRE2 before and after each word.
  const char* const contexts[] = {"%", "\\b%\\b", "%s?", "(?<!a)%(?!b)", "(?a)\\b%\\b"};
  const std::vector<std::string> never_matching = filler();
  for (const auto& alphabet : alphabets) {
    const auto random_word = [&](std::size_t longest) {
      std::string word;
      for (std::size_t i = 0, n = random() % (longest + 1); i < n; ++i) {
        word += alphabet.letters[random() % alphabet.letters.size()];
      }
      return word;
    };
    for (int round = 0; round < 100; ++round) {
      std::vector<std::string> words;
      const std::size_t count = Regex::kFactoredListSize + random() % 40;
      for (std::size_t i = 0; i < count; ++i) words.push_back(random_word(4));
      if (round % 3 != 0) std::erase(words, std::string());  // an empty word keeps the order
      std::string text;
      for (int i = 0; i < 60; ++i) text += alphabet.text_characters[random() % alphabet.text_characters.size()];
      const bool case_sensitive = round / std::size(contexts) % 2 == 0;
      const bool padded = round / (2 * std::size(contexts)) % 2 == 1;
      std::vector<std::string> listed = words;
      if (padded) listed.insert(listed.end(), never_matching.begin(), never_matching.end());
      std::string list = contexts[round % std::size(contexts)];
      // The same alternation, without the words that never match, in a
      // group repeated {1}: never split nor factored, PCRE2's own reading of
      // the list as written.
      std::string written = list;
      list.replace(list.find('%'), 1, "(?:" + joined(listed, 0, listed.size()) + ")");
      written.replace(written.find('%'), 1, "(?:(?:" + joined(words, 0, words.size()) + ")){1}");
      EXPECT_EQ(spans_of(list, text, case_sensitive), spans_of(written, text, case_sensitive))
          << list.substr(0, 200) << " on " << text << (case_sensitive ? " case-sensitive" : " caseless");
    }
  }
}

TEST(RegexWordLists, AnAlternativeTooLargeAloneStaysTooLarge) {
  std::string huge = "\\b(?:a|";
  for (int i = 0; i < 40'000; ++i) huge += "[a-z]x";
  huge += ")\\b";
  const Result<Regex> regex = Regex::compile(huge, false);
  ASSERT_FALSE(regex);
  EXPECT_EQ(regex.failure(), "regular expression is too large");
}

}  // namespace
}  // namespace quorvel
