#include "frontend/window_texts.h"

#include <cmath>
#include <cstdio>

namespace quorvel {

std::string group_thousands(std::uint64_t number) {
  std::string digits = std::to_string(number);
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string line_count_text(std::uint64_t lines) {
  return group_thousands(lines) + (lines == 1 ? " line" : " lines");
}

namespace {

constexpr const char* kSeparator = " \u00B7 ";

std::string plural(std::uint64_t n, const char* one, const char* many) {
  return group_thousands(n) + " " + (n == 1 ? one : many);
}

std::string seconds_text(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f s", seconds);
  return buffer;
}

std::string phase_text(const StatusFacts& facts) {
  switch (facts.phase) {
    case SearchPhase::none:
      return "No search yet";
    case SearchPhase::running:
      // Rounded as the progress bar rounds, so the two never disagree.
      return "Search running: " + std::to_string(std::lround(facts.progress)) + " %";
    case SearchPhase::completed:
      return "Search of " + facts.started_at + kSeparator + plural(facts.searched_files, "file", "files") +
             kSeparator + seconds_text(facts.seconds);
    case SearchPhase::failed:
      return "Search failed: the table shows the previous search";
    case SearchPhase::stopped:
      return "Search stopped after " + plural(facts.searched_files, "file", "files") +
             ": the table shows the previous search";
  }
  return {};
}

}  // namespace

std::string file_words_text(const std::string& file_name, std::uint64_t words) {
  return file_name + kSeparator + plural(words, "word", "words");
}

std::string corpus_words_text(std::size_t files, std::uint64_t words) {
  return plural(files, "file", "files") + kSeparator + plural(words, "word", "words");
}

std::string concordance_heading(const std::string& label, const ConcordanceCell& cell) {
  const std::string where = cell.file_count() == 1 ? cell.file_name() : plural(cell.file_count(), "file", "files");
  return label + " in " + where + kSeparator + line_count_text(cell.size());
}

std::string status_line(const StatusFacts& facts) {
  std::string line = facts.pattern_file_name.empty()
                         ? std::string("No pattern file")
                         : facts.pattern_file_name + ": " + plural(facts.labels, "label", "labels");
  line += kSeparator;
  line += facts.corpus_files == 0 ? std::string("No corpus files")
                                  : plural(facts.corpus_files, "corpus file", "corpus files");
  if (facts.words) line += kSeparator + plural(*facts.words, "word", "words");
  line += kSeparator + phase_text(facts);
  if (facts.rows_sorted) line += std::string(kSeparator) + "Rows sorted: Save writes the pattern file's order";
  if (!facts.settings_unkept.empty()) {
    line += std::string(kSeparator) + "Settings cannot be kept: " + facts.settings_unkept + " is not writable";
  }
  return line;
}

std::vector<FileDecoding> file_decodings(const AnalysisState& state) {
  std::vector<FileDecoding> files;
  for (const auto& [file_name, counts] : state.results) {
    FileDecoding file{file_name};
    if (const auto dropped = state.dropped_bytes.find(file_name); dropped != state.dropped_bytes.end()) {
      file.dropped_bytes = dropped->second;
    }
    if (const auto doubt = state.encoding_doubts.find(file_name); doubt != state.encoding_doubts.end()) {
      file.doubt = doubt->second;
    }
    if (file.dropped_bytes > 0 || file.doubt != EncodingDoubt::none) files.push_back(std::move(file));
  }
  return files;
}

std::vector<std::string> file_notices(const std::vector<FileDecoding>& files, const std::string& encoding_choice) {
  const std::string other = encoding_choice == "UTF-8" ? "ANSI" : "UTF-8";
  const auto byte_order_mark = [](const std::string& file_name, const char* unicode) {
    return file_name + ": starts with a " + unicode + " byte-order mark: it is " + unicode +
           " text, which neither UTF-8 nor ANSI reads, so its counts are meaningless; save it as UTF-8 and "
           "search again.";
  };
  std::vector<std::string> notices;
  for (const FileDecoding& file : files) {
    switch (file.doubt) {
      case EncodingDoubt::looks_like_utf8:
        notices.push_back(file.file_name + ": read as " + encoding_choice +
                          ", but it looks like UTF-8: its accented letters and symbols are counted wrongly; "
                          "choose UTF-8 and search again.");
        continue;
      case EncodingDoubt::utf16_bom:
        notices.push_back(byte_order_mark(file.file_name, "UTF-16"));
        continue;
      case EncodingDoubt::utf32_bom:
        notices.push_back(byte_order_mark(file.file_name, "UTF-32"));
        continue;
      case EncodingDoubt::none:
        break;
    }
    if (file.dropped_bytes == 0) continue;
    const std::uint64_t bytes = file.dropped_bytes;
    notices.push_back(file.file_name + ": " + plural(bytes, "byte", "bytes") + " could not be decoded as " +
                      encoding_choice + " and " + (bytes == 1 ? "was" : "were") + " left out; the file may be " +
                      other + ": choose that encoding and search again.");
  }
  return notices;
}

std::vector<std::string> search_notices(const std::vector<InvalidExpression>& invalid,
                                        const std::vector<FileDecoding>& files, const std::string& encoding_choice) {
  std::vector<std::string> notices;
  for (const InvalidExpression& expression : invalid) {
    notices.push_back("Invalid expression skipped in label " + expression.label + ": '" + expression.expression +
                      "': " + expression.reason);
  }
  for (std::string& notice : file_notices(files, encoding_choice)) notices.push_back(std::move(notice));
  return notices;
}

}  // namespace quorvel
