// What the engine does at its limits: a span list that would outgrow the
// memory left, and the skipping ahead that must not change what is found.
#include <gtest/gtest.h>

#include <string>

#include "core/regex/regex_engine.h"

namespace quorvel {
namespace {

// The search asks before a span list grows by a mebibyte or more; a refusal
// ends find_all with the refusal's own failure, and the spans found so far
// stay.
TEST(RegexGrowth, ARefusedGrowthEndsTheSearchWithItsFailure) {
  const Result<Regex> regex = Regex::compile("x*", false);
  ASSERT_TRUE(regex);
  const std::string text(400'000, 'y');  // an empty match at every position
  std::size_t asked_bytes = 0;
  std::size_t spans_when_asked = 0;
  Regex::FindOptions options;
  options.before_growth = [&](std::size_t bytes, std::size_t spans) -> std::optional<Failure> {
    asked_bytes = bytes;
    spans_when_asked = spans;
    return Failure{"no room"};
  };
  SpanList spans;
  const std::optional<Failure> failure = regex.value().find_all(text, spans, options);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->description, "no room");
  EXPECT_GE(asked_bytes, std::size_t{1} << 20);
  EXPECT_EQ(spans.size(), spans_when_asked);
  EXPECT_LT(spans.size(), text.size());
  EXPECT_EQ(spans.back(), (MatchSpan{static_cast<std::uint32_t>(spans.size() - 1),
                                     static_cast<std::uint32_t>(spans.size() - 1)}));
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
      Regex::FindOptions full_scan;
      full_scan.skip_where_no_match_can_start = false;
      ASSERT_FALSE(regex.value().find_all(text, skipping));
      ASSERT_FALSE(regex.value().find_all(text, scanning, full_scan));
      EXPECT_FALSE(scanning.empty()) << expression;
      EXPECT_EQ(skipping, scanning) << expression;
    }
  }
}

}  // namespace
}  // namespace quorvel
