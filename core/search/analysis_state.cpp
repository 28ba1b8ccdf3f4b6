#include "core/search/analysis_state.h"

namespace quorvel {

void SearchOutputs::clear_outputs() {
  corpus_texts.clear();
  match_positions.clear();
  results.clear();
  word_counts.clear();
  decodings.clear();
  files.clear();
}

void SearchOutputs::install_file_result(std::shared_ptr<const FileSearchResult> shared_file) {
  const FileSearchResult& file = *shared_file;
  if (file.text) {  // the search kept the spans too
    corpus_texts[file.file_name] = file.text;
    match_positions[file.file_name] = file.spans;
  }
  word_counts[file.file_name] = file.words;
  if (file.decoding.worth_a_notice()) decodings[file.file_name] = file.decoding;
  results.assign(file.file_name, file.counts);
  files.push_back(std::move(shared_file));
}

std::string_view display_mode_name(DisplayMode mode) {
  switch (mode) {
    case DisplayMode::ratio:
      return "Ratio";
    case DisplayMode::tf_idf:
      return "tf-idf";
    case DisplayMode::counts:
      break;
  }
  return "Counts";
}

DisplayMode display_mode_named(std::string_view name) {
  if (name == "Ratio") return DisplayMode::ratio;
  if (name == "tf-idf") return DisplayMode::tf_idf;
  return DisplayMode::counts;
}

}  // namespace quorvel
