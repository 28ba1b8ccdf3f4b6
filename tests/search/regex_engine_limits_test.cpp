// What the searcher does at its limits: a span list that would outgrow the
// memory left, and the skipping ahead that must not change what is found
// and must happen where it can.
#include <gtest/gtest.h>

#include <string>

#include "core/regex/match_search.h"
#include "core/regex/regex_engine.h"

namespace quorvel {
namespace {

// The storing sink asks before a span list grows by a mebibyte or more; a
// refusal ends the search, comes out of it as the reason, and the spans found so far
// stay.
TEST(SpanCollectorGrowth, ARefusedGrowthEndsTheSearchAndIsKept) {
  const Result<Regex> regex = Regex::compile("x*", false);
  ASSERT_TRUE(regex);
  const std::string text(400'000, 'y');  // an empty match at every position
  std::size_t asked_bytes = 0;
  std::size_t spans_when_asked = 0;
  SpanList spans;
  SpanCollector collector(spans, [&](std::size_t bytes, std::size_t held) -> std::optional<Failure> {
    asked_bytes = bytes;
    spans_when_asked = held;
    return Failure{"no room"};
  });
  const TextSearchEnd end = search_text(regex.value(), text, collector);
  EXPECT_EQ(end.reason, TextSearchEnd::Reason::sink_stopped);
  ASSERT_TRUE(end.failure);
  EXPECT_EQ(end.failure->description, "no room");
  EXPECT_GE(asked_bytes, std::size_t{1} << 20);
  EXPECT_EQ(spans.size(), spans_when_asked);
  EXPECT_LT(spans.size(), text.size());
  EXPECT_EQ(spans.back(), (MatchSpan{static_cast<std::uint32_t>(spans.size() - 1),
                                     static_cast<std::uint32_t>(spans.size() - 1)}));
}

// The counting sink sees every match the storing one keeps.
TEST(MatchCounter, CountsWhatTheCollectorKeeps) {
  const Result<Regex> regex = Regex::compile("\\b\\w+\\b|x*", false);
  ASSERT_TRUE(regex);
  const std::string text = "one two  three\n\nfour";
  SpanList spans;
  ASSERT_FALSE(find_all(regex.value(), text, spans));
  MatchCounter counter;
  ASSERT_FALSE(search_text(regex.value(), text, counter).failure);
  EXPECT_EQ(counter.count(), spans.size());
  EXPECT_EQ(counter.count(), 10u);  // four words, six empty matches between them
}

// Windows before each required character, with several characters per code
// point, question marks close together and far apart, and matches that
// reach the bound of their width exactly.
TEST(RegexSkipping, FindsWhatTheFullScanFinds) {
  std::string text;
  for (int i = 0; i < 60; ++i) {
    text += std::string(static_cast<std::size_t>(i % 9), 'a') + "\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80?";
    text += i % 4 == 0 ? "??" : ". b!";
    text += std::string(static_cast<std::size_t>(i * 3), 'z') + "\n";
  }
  for (const char* expression : {"[^.!?\\n]{1,5}\\?", "[^.!?\\n]{3,7}?\\?", "a{0,4}.\\?", "(?:\\w|\\W){1,12}!",
                                 "\\b\\w{1,3}\\W{0,2}\\?{1,2}", "[^.]{1,40}\\?\\n", "(?s).{0,300}!"}) {
    for (const bool case_sensitive : {false, true}) {
      const Result<Regex> regex = Regex::compile(expression, case_sensitive);
      ASSERT_TRUE(regex) << expression;
      SpanList skipping;
      SpanList scanning;
      SpanCollector scanned(scanning);
      TextSearchOptions full_scan;
      full_scan.skip_where_no_match_can_start = false;
      ASSERT_FALSE(find_all(regex.value(), text, skipping));
      ASSERT_FALSE(search_text(regex.value(), text, scanned, full_scan).failure);
      EXPECT_FALSE(scanning.empty()) << expression;
      EXPECT_EQ(skipping, scanning) << expression;
    }
  }
}

// Skipping is where the time goes for an expression PCRE2 cannot find the
// start of by itself: a PCRE2 that stops reporting the required byte would
// turn it off without changing a single span, so only a counter shows it.
// Where PCRE2 knows the first character or a few first bytes, its own
// search is faster; a set of first bytes that admits nearly every byte
// does not beat a rare required byte, but does beat a common letter.
TEST(RegexSkipping, SkipsExactlyWherePcre2HasNoSelectiveStartOfItsOwn) {
  struct Case {
    const char* expression;
    bool case_sensitive;
    bool skips;
  };
  const Case cases[] = {
      {".{0,3}!", true, true},                        // a required punctuation mark
      {"(?:[^!]{0,20}){0,20}!", true, true},          // wide, still bounded
      {".{1,4}q", true, true},                        // a letter, one case
      {".{1,4}q", false, true},                       // a letter in both cases
      {".{1,4}k", false, false},                      // the Kelvin sign folds to k
      {"!.{0,3}", true, false},                       // PCRE2 knows the first byte
      {"x(?:[^!]{0,20}){0,20}!", true, false},        // likewise
      {"[ab].{0,3}!", true, false},                   // PCRE2 knows the first bytes
      {"[^.!?\\n]{1,20}\\?", true, true},              // first bytes: nearly all
      {"[^.!?\\n]{1,20}q", true, false},                // likewise, but a letter is common
      {".{0,3}!(?=z)", true, false},                  // the byte may lie beyond the match
      {".*!", true, false},                           // no bound on the width
  };
  std::string text = std::string(5000, 'z') + "Q q!" + std::string(5000, 'z') + "K k!";
  for (const Case& c : cases) {
    const Result<Regex> regex = Regex::compile(c.expression, c.case_sensitive);
    ASSERT_TRUE(regex) << c.expression;
    TextSearchCounters counters;
    TextSearchOptions options;
    options.counters = &counters;
    MatchCounter matches;
    ASSERT_FALSE(search_text(regex.value(), text, matches, options).failure);
    EXPECT_EQ(regex.value().skip_hint().has_value(), c.skips) << c.expression;
    if (c.skips) {
      EXPECT_GT(counters.bytes_skipped, 9000u) << c.expression;
    } else {
      EXPECT_EQ(counters.bytes_skipped, 0u) << c.expression;
    }
  }
}

// Each required byte is walked back from once, never past where the search
// stands: a width far beyond the gaps between required bytes costs no more
// walking than the text's length (it cost the gap times the number of
// start windows in the gap).
TEST(RegexSkipping, WalksNoByteTwice) {
  const Result<Regex> regex = Regex::compile("(?:[^!]{0,2000}){0,2000}!", true);
  ASSERT_TRUE(regex);
  ASSERT_TRUE(regex.value().skip_hint());
  std::string text;
  for (int i = 0; i < 4; ++i) text += std::string(200'000, 'a') + "!";
  TextSearchCounters counters;
  TextSearchOptions options;
  options.counters = &counters;
  SpanList spans;
  SpanCollector collector(spans);
  ASSERT_FALSE(search_text(regex.value(), text, collector, options).failure);
  EXPECT_EQ(spans.size(), 4u);
  EXPECT_LE(counters.bytes_walked, text.size());
}

}  // namespace
}  // namespace quorvel
