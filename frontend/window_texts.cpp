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

std::string status_line(const StatusFacts& facts) {
  std::string line = facts.pattern_file_name.empty()
                         ? std::string("No pattern file")
                         : facts.pattern_file_name + ": " + plural(facts.labels, "label", "labels");
  line += kSeparator;
  line += facts.corpus_files == 0 ? std::string("No corpus files")
                                  : plural(facts.corpus_files, "corpus file", "corpus files");
  if (facts.words) line += kSeparator + plural(*facts.words, "word", "words");
  line += kSeparator + phase_text(facts);
  return line;
}

std::vector<std::string> search_notices(const std::vector<InvalidExpression>& invalid,
                                        const std::vector<std::pair<std::string, std::uint64_t>>& dropped_bytes,
                                        const std::string& encoding_choice) {
  std::vector<std::string> notices;
  for (const InvalidExpression& expression : invalid) {
    notices.push_back("Invalid expression skipped in label " + expression.label + ": '" + expression.expression +
                      "': " + expression.reason);
  }
  const std::string other = encoding_choice == "UTF-8" ? "ANSI" : "UTF-8";
  for (const auto& [file_name, bytes] : dropped_bytes) {
    notices.push_back(file_name + ": " + plural(bytes, "byte", "bytes") + " could not be decoded as " +
                      encoding_choice + " and " + (bytes == 1 ? "was" : "were") + " left out; the file may be " +
                      other + ": choose that encoding and search again.");
  }
  return notices;
}

}  // namespace quorvel
