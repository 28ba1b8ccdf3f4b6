#include "core/model/text_lines.h"

#include <algorithm>

namespace quorvel {

std::size_t TextLines::line_of(std::size_t code_point) const {
  const auto after = std::upper_bound(code_point_starts.begin(), code_point_starts.end(), code_point);
  return after == code_point_starts.begin() ? 0 : static_cast<std::size_t>(after - code_point_starts.begin()) - 1;
}

TextLines split_text_lines(std::string_view utf8) {
  TextLines lines;
  lines.byte_starts.push_back(0);
  lines.code_point_starts.push_back(0);
  std::size_t code_points = 0;
  std::size_t line_start = 0;  // in code points
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char byte = bytes[i];
    if ((byte & 0xC0) == 0x80) continue;  // inside a code point
    ++code_points;
    const std::size_t length = code_points - line_start;
    const bool ends_line = byte == '\n' || (byte == ' ' && length >= kSoftLineLength) || length >= kHardLineLength;
    if (!ends_line) continue;
    // The next line starts after this code point; find its last byte.
    std::size_t next = i + 1;
    while (next < utf8.size() && (bytes[next] & 0xC0) == 0x80) ++next;
    if (next == utf8.size()) break;
    lines.byte_starts.push_back(next);
    lines.code_point_starts.push_back(code_points);
    line_start = code_points;
  }
  lines.byte_length = utf8.size();
  lines.code_point_length = code_points;
  return lines;
}

SortedSpans sort_spans(const SpanList& spans) {
  SortedSpans sorted{spans, 0};
  std::sort(sorted.spans.begin(), sorted.spans.end(), [](const MatchSpan& a, const MatchSpan& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  for (const MatchSpan& span : sorted.spans) sorted.longest = std::max<std::size_t>(sorted.longest, span.end - span.start);
  return sorted;
}

std::pair<std::size_t, std::size_t> spans_near(const SortedSpans& sorted, std::size_t begin, std::size_t end) {
  const std::size_t earliest = begin > sorted.longest ? begin - sorted.longest : 0;
  const auto by_start = [](const MatchSpan& span, std::size_t offset) { return span.start < offset; };
  const auto first = std::lower_bound(sorted.spans.begin(), sorted.spans.end(), earliest, by_start);
  const auto last = std::lower_bound(first, sorted.spans.end(), end, by_start);
  return {static_cast<std::size_t>(first - sorted.spans.begin()), static_cast<std::size_t>(last - sorted.spans.begin())};
}

}  // namespace quorvel
