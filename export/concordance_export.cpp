#include "export/concordance_export.h"

#include <exception>
#include <string_view>

#include "export/concordance_workbook.h"
#include "export/delimited_text.h"

namespace quorvel {

namespace {

std::optional<Failure> write_concordance_text(const ConcordanceLines& lines, const std::string& path) {
  DelimitedTextFile file(path, '\t');
  file.write_line(kConcordanceHeadings);
  for (std::size_t i = 0; i < lines.count; ++i) file.write_line(lines.line(i).fields());
  return file.close();
}

UserMessage failed(const std::string& reason) {
  return {UserMessage::Kind::error, "Error", "Failed to save concordance: " + reason};
}

}  // namespace

std::optional<UserMessage> concordance_save_refusal(const ConcordanceCell& lines) {
  if (lines.empty()) {
    return UserMessage{UserMessage::Kind::warning, "Warning", "No concordance lines to save."};
  }
  return std::nullopt;
}

UserMessage save_concordance_lines_to(const ConcordanceLines& lines, const std::string& path) {
  try {
    std::optional<Failure> failure = names_workbook(path) ? write_concordance_workbook(lines, path)
                                                          : write_concordance_text(lines, path);
    if (failure) return failed(failure->description);
  } catch (const std::exception& error) {
    return failed(error.what());
  }
  return {UserMessage::Kind::information, "Success", "Concordance saved to " + path};
}

UserMessage save_concordance_to(const ConcordanceCell& lines, const std::string& path) {
  return save_concordance_lines_to(
      ConcordanceLines{lines.size(), [&lines](std::size_t i) { return lines.line(i); }}, path);
}

}  // namespace quorvel
