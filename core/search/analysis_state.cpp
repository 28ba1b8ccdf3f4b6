#include "core/search/analysis_state.h"

namespace quorvel {

void AnalysisState::clear_outputs() {
  corpus_texts.clear();
  match_positions.clear();
  results.clear();
  word_counts.clear();
  dropped_bytes.clear();
  encoding_doubts.clear();
}

void AnalysisState::install_file_result(const FileSearchResult& file) {
  corpus_texts[file.file_name] = file.text;
  word_counts[file.file_name] = file.words;
  if (file.dropped_bytes > 0) dropped_bytes[file.file_name] = file.dropped_bytes;
  if (file.encoding_doubt != EncodingDoubt::none) encoding_doubts[file.file_name] = file.encoding_doubt;
  match_positions[file.file_name] = file.spans;
  OrderedMap<std::string, std::uint64_t> counts;
  counts.reserve(file.spans.size());
  for (const auto& [label, spans] : file.spans) counts.assign(label, spans->size());
  results.assign(file.file_name, std::move(counts));
}

}  // namespace quorvel
