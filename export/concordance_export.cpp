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

}  // namespace

std::optional<Failure> save_concordance_lines(const ConcordanceLines& lines, const std::string& path) {
  try {
    return names_workbook(path) ? write_concordance_workbook(lines, path) : write_concordance_text(lines, path);
  } catch (const std::exception& error) {
    return Failure{error.what()};
  }
}

std::optional<Failure> save_concordance(const ConcordanceCell& lines, const std::string& path) {
  return save_concordance_lines(ConcordanceLines{lines.size(), [&lines](std::size_t i) { return lines.line(i); }},
                                path);
}

}  // namespace quorvel
