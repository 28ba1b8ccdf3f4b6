// A decoded text cut into the lines a file view shows: at every line break,
// and long lines again after a space once they pass kSoftLineLength code
// points (or anywhere at kHardLineLength), so that no line is wider than a
// window and a text without line breaks still scrolls. Plain functions of
// plain data; safe on any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "core/regex/match_span.h"

namespace quorvel {

inline constexpr std::size_t kSoftLineLength = 120;
inline constexpr std::size_t kHardLineLength = 160;

struct TextLines {
  // Where each line starts, in bytes and in code points; a line ends where
  // the next starts (its line break, if any, included).
  std::vector<std::size_t> byte_starts;
  std::vector<std::size_t> code_point_starts;
  std::size_t byte_length = 0;
  std::size_t code_point_length = 0;

  std::size_t size() const { return byte_starts.size(); }
  // The line that holds code point offset (the last line for the end).
  std::size_t line_of(std::size_t code_point) const;
};

// utf8 must be valid UTF-8. An empty text has one empty line.
TextLines split_text_lines(std::string_view utf8);

// The spans in order of their starts (then ends), for finding those in a
// line by binary search; and the longest span's length, which bounds how far
// before a line a span that reaches into it can start.
struct SortedSpans {
  SpanList spans;
  std::size_t longest = 0;
};
SortedSpans sort_spans(const SpanList& spans);

// A range [first, last) of indices into sorted.spans that holds every span
// overlapping the code points [begin, end), and perhaps spans that end
// before begin: the caller checks each.
std::pair<std::size_t, std::size_t> spans_near(const SortedSpans& sorted, std::size_t begin, std::size_t end);

}  // namespace quorvel
