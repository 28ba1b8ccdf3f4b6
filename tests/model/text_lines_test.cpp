// Cutting a text into a file view's lines, and finding the matches of a
// line among the sorted spans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/text_lines.h"

namespace quorvel {
namespace {

struct LinesCase {
  const char* name;
  std::string text;
  std::vector<std::size_t> byte_starts;
  std::vector<std::size_t> code_point_starts;
};

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(TextLines, CutsAtBreaksAndLongLinesAfterASpaceOrAtTheHardLimit) {
  const std::vector<LinesCase> cases = {
      {"empty text: one empty line", "", {0}, {0}},
      {"a final break starts no line", "ab\n", {0}, {0}},
      {"breaks", "ab\n\ncd", {0, 3, 4}, {0, 3, 4}},
      // "é" is two bytes: bytes and code points part ways.
      {"multibyte", "é\nü", {0, 3}, {0, 2}},
      // 119 letters, a space (the 120th code point), more: the space ends the line.
      {"soft break at the first space past the soft length",
       repeated("a", 119) + " " + repeated("b", 10) + " c",
       {0, 120},
       {0, 120}},
      // Past the soft length with no space: the line break still ends it.
      {"long line ending in a break", repeated("a", 130) + "\nb", {0, 131}, {0, 131}},
      // A space before the soft length does not break.
      {"space before the soft length", repeated("a", 50) + " " + repeated("b", 60), {0}, {0}},
      // No space at all: hard breaks every 160 code points, multibyte or not.
      {"hard break", repeated("é", 330), {0, 320, 640}, {0, 160, 320}},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TextLines lines = split_text_lines(c.text);
    EXPECT_EQ(lines.byte_starts, c.byte_starts);
    EXPECT_EQ(lines.code_point_starts, c.code_point_starts);
    EXPECT_EQ(lines.byte_length, c.text.size());
  }
}

TEST(TextLines, LineOfFindsTheLineHoldingAnOffset) {
  const TextLines lines = split_text_lines("ab\ncd\nef");  // lines start at 0, 3, 6
  EXPECT_EQ(lines.line_of(0), 0u);
  EXPECT_EQ(lines.line_of(2), 0u);  // the break belongs to its line
  EXPECT_EQ(lines.line_of(3), 1u);
  EXPECT_EQ(lines.line_of(8), 2u);  // the end
}

TEST(SortedSpans, SpansNearALineIncludeOnesReachingInFromBefore) {
  // Stored order is by expression, not by position.
  const SortedSpans sorted = sort_spans({{50, 52}, {3, 4}, {10, 30}, {40, 40}, {31, 33}});
  EXPECT_EQ(sorted.spans, (SpanList{{3, 4}, {10, 30}, {31, 33}, {40, 40}, {50, 52}}));
  EXPECT_EQ(sorted.longest, 20u);

  const auto overlapping = [&](std::size_t begin, std::size_t end) {
    SpanList found;
    const auto [first, last] = spans_near(sorted, begin, end);
    for (std::size_t i = first; i < last; ++i) {
      const MatchSpan span = sorted.spans[i];
      if (span.end > begin || (span.start == span.end && span.start >= begin)) found.push_back(span);
    }
    return found;
  };
  EXPECT_EQ(overlapping(25, 35), (SpanList{{10, 30}, {31, 33}}));  // 10..30 started before the line
  EXPECT_EQ(overlapping(40, 45), (SpanList{{40, 40}}));             // an empty match
  EXPECT_EQ(overlapping(53, 60), SpanList{});
}

}  // namespace
}  // namespace quorvel
