#include "core/model/text_lines.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

std::size_t TextLines::line_of(std::size_t code_point) const {
  const auto after = std::upper_bound(code_point_starts.begin(), code_point_starts.end(), code_point);
  return after == code_point_starts.begin() ? 0 : static_cast<std::size_t>(after - code_point_starts.begin()) - 1;
}

namespace {

// Code points in bytes: every byte that does not continue a sequence.
std::size_t count_code_points(const unsigned char* bytes, std::size_t size) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < size; ++i) count += (bytes[i] & 0xC0) != 0x80;
  return count;
}

}  // namespace

TextLines split_text_lines(std::string_view utf8) {
  TextLines lines;
  lines.byte_starts.push_back(0);
  lines.code_point_starts.push_back(0);
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  std::size_t code_points = 0;  // before position
  std::size_t position = 0;
  const auto start_line = [&](std::size_t byte) {
    if (byte >= size) return;
    lines.byte_starts.push_back(byte);
    lines.code_point_starts.push_back(code_points);
  };
  while (position < size) {
    const void* found = std::memchr(bytes + position, '\n', size - position);
    const std::size_t line_end = found != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes) + 1 : size;
    // Most lines are shorter in bytes than the soft length, so shorter in
    // code points too: counted in one tight pass.
    if (line_end - position <= kSoftLineLength) {
      code_points += count_code_points(bytes + position, line_end - position);
      position = line_end;
      if (found != nullptr) start_line(position);
      continue;
    }
    // A long line: walk it code point by code point for its breaks.
    std::size_t length = 0;  // code points since the line's start
    for (; position < line_end; ++position) {
      const unsigned char byte = bytes[position];
      if ((byte & 0xC0) == 0x80) continue;
      ++code_points;
      ++length;
      const bool ends_line = byte == '\n' || (byte == ' ' && length >= kSoftLineLength) || length >= kHardLineLength;
      if (!ends_line) continue;
      // The next line starts after this code point's last byte.
      std::size_t next = position + 1;
      while (next < size && (bytes[next] & 0xC0) == 0x80) ++next;
      // Count the continuation bytes skipped as part of this code point.
      position = next - 1;
      start_line(next);
      length = 0;
    }
  }
  lines.byte_length = size;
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
