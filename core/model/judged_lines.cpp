/*
 * Ties the lines of a concordance cell to the judgements made on them. line_match turns a line
 * index into the key that judgements are stored under; keep_judged looks lines up by that key and
 * passes the verdict found, or nullopt, to choice_keeps. sample_cell goes the other way, from keys
 * back to a cell, through the search results it is given.
 */
#include "core/model/judged_lines.h"

#include <unordered_map>

namespace quorvel {

MatchKey line_match(const ConcordanceCell& cell, std::size_t i, const std::string& label) {
  const MatchSpan span = cell.span(i);
  return MatchKey{cell.part(cell.part_of(i)).file_name, label, span.start, span.end};
}

bool choice_keeps(JudgementChoice choice, std::optional<Judgement> judged) {
  switch (choice) {
    case JudgementChoice::any:
      return true;
    // An empty optional compares unequal to every verdict, so an unjudged line fails this test and
    // the two below without a check of its own.
    case JudgementChoice::correct:
      return judged == Judgement::correct;
    case JudgementChoice::wrong:
      return judged == Judgement::wrong;
    case JudgementChoice::unsure:
      return judged == Judgement::unsure;
    case JudgementChoice::unjudged:
      return !judged;
  }
  return true;
}

std::vector<std::uint32_t> keep_judged(const ConcordanceCell& cell, const std::string& label,
                                       const std::vector<std::uint32_t>* order, const Judgements& judgements,
                                       JudgementChoice choice) {
  std::vector<std::uint32_t> kept;
  const std::size_t rows = order ? order->size() : cell.size();
  for (std::size_t row = 0; row < rows; ++row) {
    // Both order and the result hold line indices of the cell, not row positions, so a result can
    // serve as the order of a further call.
    const std::uint32_t line = order ? (*order)[row] : static_cast<std::uint32_t>(row);
    const auto judged = judgements.find(line_match(cell, line, label));
    if (choice_keeps(choice, judged == judgements.end() ? std::nullopt : std::optional(judged->second.judgement))) {
      kept.push_back(line);
    }
  }
  return kept;
}

SampleCell sample_cell(const std::vector<std::shared_ptr<const FileSearchResult>>& files,
                       const std::vector<MatchKey>& keys) {
  std::unordered_map<std::string, const FileSearchResult*> by_name;
  for (const auto& file : files) by_name.emplace(file->file_name, file.get());
  SampleCell sample;
  std::vector<ConcordanceCell::Part> parts;
  std::vector<std::shared_ptr<SpanList>> spans;
  for (const MatchKey& key : keys) {
    const auto found = by_name.find(key.file);
    const FileSearchResult* file = found == by_name.end() ? nullptr : found->second;
    if (file == nullptr || !file->text || key.start > key.end || key.end > file->text->length()) {
      sample.missing.push_back(key);
      continue;
    }
    // A part opens whenever the file differs from that of the last key placed, which keeps the
    // order of keys: files a, a, b, a give three parts.
    if (parts.empty() || parts.back().file_name != key.file) {
      spans.push_back(std::make_shared<SpanList>());
      parts.push_back({key.file, file->text, spans.back()});
    }
    spans.back()->push_back({static_cast<std::uint32_t>(key.start), static_cast<std::uint32_t>(key.end)});
  }
  sample.cell = ConcordanceCell(std::move(parts));
  return sample;
}

}  // namespace quorvel
