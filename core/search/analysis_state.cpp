#include "core/search/analysis_state.h"

namespace quorvel {

void SearchOutputs::clear_outputs() {
  corpus_texts.clear();
  match_positions.clear();
  results.clear();
  word_counts.clear();
  dropped_bytes.clear();
}

void SearchOutputs::install_file_result(const FileSearchResult& file) {
  if (file.text) {  // the search kept the spans too
    corpus_texts[file.file_name] = file.text;
    match_positions[file.file_name] = file.spans;
  }
  word_counts[file.file_name] = file.words;
  if (file.dropped_bytes > 0) dropped_bytes[file.file_name] = file.dropped_bytes;
  results.assign(file.file_name, file.counts);
}

}  // namespace quorvel
