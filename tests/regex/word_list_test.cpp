// Alternations too large for one PCRE2 code: word lists of thousands of
// words, split into parts that together give exactly the whole's matches.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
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

TEST(RegexWordLists, TwentyThousandWordsMatchAsTheWordsOneByOne) {
  const std::string text = fixture_text();
  const std::vector<std::string> words = word_list(text);
  for (const bool case_sensitive : {false, true}) {
    Result<Regex> list = Regex::compile("\\b(?:" + joined(words, 0, words.size()) + ")\\b", case_sensitive);
    ASSERT_TRUE(list) << list.failure();
    EXPECT_GT(list.value().part_count(), 1u);
    SpanList spans;
    ASSERT_FALSE(find_all(list.value(), text, spans));
    // With \b on both sides no two words match at one start, so the list's
    // matches are the union of each word's.
    SpanList one_by_one;
    for (const std::string& word : words) {
      const SpanList found = spans_of("\\b" + word + "\\b", text, case_sensitive);
      one_by_one.insert(one_by_one.end(), found.begin(), found.end());
    }
    std::sort(one_by_one.begin(), one_by_one.end(),
              [](MatchSpan a, MatchSpan b) { return a.start < b.start; });
    EXPECT_EQ(spans, one_by_one) << (case_sensitive ? "case-sensitive" : "caseless");
    EXPECT_GT(spans.size(), case_sensitive ? 300u : 400u);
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
    EXPECT_GT(regex.value().part_count(), 1u);
    SpanList spans;
    ASSERT_FALSE(find_all(regex.value(), c.text, spans));
    EXPECT_EQ(spans, c.spans) << c.first << " first, " << c.last << " last, on " << c.text;
  }
}

TEST(RegexWordLists, OnlyAnAlternationInFixedContextIsSplit) {
  const struct {
    const char* expression;
    std::vector<std::string_view> alternatives;  // empty: not split
  } cases[] = {
      {"\\b(?:a|b)\\b", {"a", "b"}},
      {"(?i)\\b(?:a|b[|)]|c)s?", {"a", "b[|)]", "c"}},
      {"a(b)|c", {"a(b)", "c"}},
      {"a?(?:x|y)", {}},        // the head makes a choice first
      {"(?:x|y)+", {}},         // the group is repeated
      {"(a)\\1|b", {}},         // group numbers change across parts
      {"(?P<w>a)(?P=w)|b", {}},
      {"(?x)a # x|y\n|b", {}},  // comments may hide syntax
      {"(?:x|y)(?:z)", {}},     // two groups
      {"(?:xy)", {}},           // nothing to split
  };
  for (const auto& c : cases) {
    const std::optional<SplitAlternation> split = split_top_level_alternation(c.expression, true);
    if (c.alternatives.empty()) {
      EXPECT_FALSE(split) << c.expression;
      continue;
    }
    ASSERT_TRUE(split) << c.expression;
    EXPECT_EQ(split->alternatives, c.alternatives) << c.expression;
    EXPECT_EQ(split->part(0, split->alternatives.size()), c.expression);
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
