/*
 * Decides what a clicked statistics cell opens and cuts its matches into display fields.
 * open_concordance first checks that the cell has a positive count, then that the file's text and
 * the label's spans are both present and non-empty, and hands the two to a ConcordanceCell, whose
 * line() passes each slice through displayable.
 */
#include "core/concordance.h"

#include <algorithm>

namespace quorvel {

namespace {

// A stored text has LF line ends only, but a line must never show a line
// break, whatever its source.
std::string displayable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    // Dropping CR while LF becomes a space turns "a\r\nb" into "a b", with one space rather than
    // two.
    if (c == '\r') continue;
    shown.push_back(c == '\n' ? ' ' : c);
  }
  return shown;
}

}  // namespace

ConcordanceCell::ConcordanceCell(std::string file_name, std::shared_ptr<const CorpusText> text,
                                 std::shared_ptr<const SpanList> spans)
    : file_name_(std::move(file_name)), text_(std::move(text)), spans_(std::move(spans)) {}

ConcordanceLine ConcordanceCell::line(std::size_t i) const {
  // i must be below size(), which also rules out a default-constructed cell, whose pointers are
  // null.
  const MatchSpan span = (*spans_)[i];
  const std::size_t start = span.start;
  const std::size_t end = span.end;
  // Testing first keeps the unsigned subtraction from wrapping: start 30 gives 0, start 250 gives
  // 150.
  const std::size_t context_start = start > kContextWidth ? start - kContextWidth : 0;
  const std::size_t context_end = std::min(text_->length(), end + kContextWidth);
  return ConcordanceLine{
      file_name_,
      displayable(text_->slice(context_start, start)),
      displayable(text_->slice(start, end)),
      displayable(text_->slice(end, context_end)),
  };
}

ConcordanceOutcome open_concordance(const AnalysisState& state, std::size_t column_position,
                                    const std::string& label) {
  if (column_position == 0) return {};  // the PATTERN column
  const std::size_t file_index = column_position - 1;
  if (file_index >= state.results.size()) return {};
  const auto& [file_name, counts] = state.results.at_position(file_index);
  const std::uint64_t* count = counts.find(label);
  if (count == nullptr || *count == 0) return {};

  const auto text = state.corpus_texts.find(file_name);
  const auto file_spans = state.match_positions.find(file_name);
  const std::shared_ptr<const SpanList>* spans =
      file_spans == state.match_positions.end() ? nullptr : file_spans->second.find(label);
  const bool text_usable = text != state.corpus_texts.end() && text->second && text->second->length() > 0;
  const bool spans_usable = spans != nullptr && *spans && !(*spans)->empty();
  // The count is known to be positive here, so absent data means lost matches, not an empty cell.
  if (!text_usable || !spans_usable) return {ConcordanceOutcome::Kind::warning, {}};

  return {ConcordanceOutcome::Kind::lines, ConcordanceCell(file_name, text->second, *spans)};
}

}  // namespace quorvel
