// Files for the export tests: a private directory per test, and the bytes
// that a save left behind.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "export/concordance_export.h"
#include "export/delimited_text.h"
#include "export/results_export.h"
#include "frontend/commands.h"
#include "tests/search/snapshot_fixture.h"

namespace quorvel::testing {

// A fresh directory, removed with everything in it when the test ends.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-export-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// What a Save of the statistics table reads: a search's files, the rows'
// labels and the display mode.
struct SavedTable {
  std::vector<std::string> labels;
  std::vector<FileFixture> files;
  DisplayMode mode = DisplayMode::counts;
};

// The saves as every front end runs them: the writer, then the box that
// words its outcome.
inline UserMessage save_results_to(const SavedTable& table, const std::string& path, bool transpose) {
  const auto snapshot = snapshot_of(table.labels, table.files);
  return results_save_message(
      save_results(calculate_display_values(*snapshot, table.labels, table.mode), path, transpose), path);
}
inline UserMessage save_concordance_lines_to(const ConcordanceLines& lines, const std::string& path) {
  return concordance_save_message(save_concordance_lines(lines, path), path);
}
inline UserMessage save_concordance_to(const ConcordanceCell& lines, const std::string& path) {
  return concordance_save_message(save_concordance(lines, path), path);
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a delimited export of these lines holds: the byte-order mark, then
// every line with the platform's terminator.
inline std::string delimited_content(const std::vector<std::string>& lines) {
  std::string content(kUtf8ByteOrderMark);
  for (const auto& line : lines) {
    content += line;
    content += kLineTerminator;
  }
  return content;
}

// One member of a zip file, through the unzip tool (scripts/install-deps
// installs it), so the workbook is read by something other than its writer.
inline std::string unzip_member(const std::string& zip_path, const std::string& member) {
  std::string command = "unzip -p '" + zip_path + "' '" + member + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string output;
  std::array<char, 65536> chunk;
  std::size_t got;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0) output.append(chunk.data(), got);
  return output;
}

inline std::string sheet_xml(const std::string& path) { return unzip_member(path, "xl/worksheets/sheet1.xml"); }

// Just enough XML reading for the workbook's own plain output (no comments,
// no CDATA); std::regex is avoided because it recurses per character and
// overflows the stack on a 32,767-character cell.

// The n-th (0-based) element named tag in xml, whole, from "<tag" to its end.
inline std::string nth_element(std::string_view xml, std::string_view tag, std::size_t n) {
  const std::string open = std::string("<").append(tag);
  const std::string close = std::string("</").append(tag).append(">");
  std::size_t index = 0;
  for (std::size_t at = xml.find(open); at != std::string_view::npos; at = xml.find(open, at + 1)) {
    char after = at + open.size() < xml.size() ? xml[at + open.size()] : '\0';
    if (after != ' ' && after != '>' && after != '/') continue;  // a longer name
    std::size_t tag_end = xml.find('>', at);
    std::size_t end = xml[tag_end - 1] == '/' ? tag_end + 1 : xml.find(close, at) + close.size();
    if (index++ == n) return std::string(xml.substr(at, end - at));
  }
  return "";
}

inline std::vector<std::string> all_elements(std::string_view xml, std::string_view tag) {
  std::vector<std::string> elements;
  for (std::string e = nth_element(xml, tag, 0); !e.empty(); e = nth_element(xml, tag, elements.size())) {
    elements.push_back(e);
  }
  return elements;
}

// The value of an attribute of the element's start tag, or "".
inline std::string attribute(std::string_view element, std::string_view name) {
  std::string_view start_tag = element.substr(0, element.find('>'));
  const std::string key = std::string(" ").append(name).append("=\"");
  std::size_t at = start_tag.find(key);
  if (at == std::string_view::npos) return "";
  at += key.size();
  return std::string(start_tag.substr(at, start_tag.find('"', at) - at));
}

// The text content of an element without child elements.
inline std::string text_of(std::string_view element) {
  std::size_t begin = element.find('>') + 1;
  std::size_t end = element.rfind('<');
  return end > begin ? std::string(element.substr(begin, end - begin)) : std::string();
}

// The text of every cell, in document order, as the sheet stores it.
inline std::vector<std::string> cell_texts(const std::string& sheet) {
  std::vector<std::string> texts;
  for (const std::string& t : all_elements(sheet, "t")) texts.push_back(text_of(t));
  return texts;
}

inline std::vector<std::string> cell_elements(const std::string& sheet) { return all_elements(sheet, "c"); }

}  // namespace quorvel::testing
