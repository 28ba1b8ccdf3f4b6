// The guide teaches the dialect by example. Each example is a table row
// `| Pattern | Sentence | Matches |`; this test reads every such row out of
// docs/guide.md, runs the pattern over the sentence through the probe and
// compares the matched texts, so that the guide cannot drift from what the
// program does. The "| Text | Words |" rows are checked the same way.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/docs/probe_search.h"

namespace quorvel {
namespace {

using testing::probe_search;
using testing::replace_all;

std::vector<std::string> guide_lines() {
  std::ifstream in(QUORVEL_GUIDE_PATH);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The cells of a table row; "\|" is a pipe inside a cell, as in GitHub's
// tables.
std::vector<std::string> cells_of(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (row[i] == '|') {
      cells.push_back(trimmed(cell));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

// The texts of the cell's code spans, with ↵ turned into the line break it
// stands for.
std::vector<std::string> code_spans(const std::string& cell) {
  std::vector<std::string> spans;
  for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
    const std::size_t close = cell.find('`', open + 1);
    if (close == std::string::npos) break;
    spans.push_back(replace_all(cell.substr(open + 1, close - open - 1), "↵", "\n"));
    open = close + 1;
  }
  return spans;
}

struct TableRow {
  int line;  // in guide.md, for the failure message
  std::vector<std::string> cells;
};

// The body rows of every table whose heading row is heading.
std::vector<TableRow> rows_of_tables(const std::vector<std::string>& lines, const std::string& heading) {
  std::vector<TableRow> rows;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != heading) continue;
    for (i += 2; i < lines.size() && lines[i].starts_with("|"); ++i) {
      rows.push_back({static_cast<int>(i + 1), cells_of(lines[i])});
    }
  }
  return rows;
}

// Code points, as the probe counts its offsets.
std::vector<std::string> code_points(const std::string& utf8) {
  std::vector<std::string> points;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    points.push_back(utf8.substr(i, length));
    i += length;
  }
  return points;
}

std::string slice(const std::vector<std::string>& points, std::size_t start, std::size_t end) {
  std::string text;
  for (std::size_t i = start; i < end; ++i) text += points[i];
  return text;
}

TEST(GuideExamples, EveryPatternMatchesWhatTheGuideSays) {
  const std::vector<TableRow> rows = rows_of_tables(guide_lines(), "| Pattern | Sentence | Matches |");
  ASSERT_FALSE(rows.empty()) << "no example tables found in " << QUORVEL_GUIDE_PATH;
  for (const TableRow& row : rows) {
    SCOPED_TRACE("guide.md line " + std::to_string(row.line));
    ASSERT_EQ(row.cells.size(), 3u);
    const std::vector<std::string> pattern = code_spans(row.cells[0]);
    const std::vector<std::string> sentence = code_spans(row.cells[1]);
    ASSERT_EQ(pattern.size(), 1u);
    ASSERT_EQ(sentence.size(), 1u);
    const bool invalid = row.cells[2] == "invalid";
    const std::vector<std::string> expected = code_spans(row.cells[2]);
    ASSERT_TRUE(invalid || row.cells[2] == "—" || !expected.empty()) << "unreadable Matches cell: " << row.cells[2];

    const testing::ProbeSearch run = probe_search("EX== " + pattern[0] + "\n", {{"sentence.txt", sentence[0]}});
    const bool reported_invalid = run.stdout_text.find("Regex error for pattern") != std::string::npos;
    EXPECT_EQ(reported_invalid, invalid) << pattern[0] << "\n" << run.stdout_text;

    const std::vector<std::string> points = code_points(sentence[0]);
    std::vector<std::string> found;
    for (const auto& span : run.search["files"][0]["labels"][0]["spans"]) {
      found.push_back(slice(points, span[0].get<std::size_t>(), span[1].get<std::size_t>()));
    }
    EXPECT_EQ(found, expected) << "pattern " << pattern[0] << " on \"" << sentence[0] << "\"";
  }
}

TEST(GuideExamples, WordCountsAreWhatTheGuideSays) {
  const std::vector<TableRow> rows = rows_of_tables(guide_lines(), "| Text | Words |");
  ASSERT_FALSE(rows.empty()) << "no word table found in " << QUORVEL_GUIDE_PATH;
  for (const TableRow& row : rows) {
    SCOPED_TRACE("guide.md line " + std::to_string(row.line));
    ASSERT_EQ(row.cells.size(), 2u);
    const std::vector<std::string> text = code_spans(row.cells[0]);
    ASSERT_EQ(text.size(), 1u);
    const testing::ProbeSearch run = probe_search("ANY== x\n", {{"text.txt", text[0]}});
    EXPECT_EQ(run.search["files"][0]["words"].get<int>(), std::stoi(row.cells[1])) << text[0];
  }
}

// The citation a user copies must name the version they ran, not the one
// the guide was last edited for.
TEST(GuideExamples, CitationNamesTheProgramsVersion) {
  const std::string citation = "Quorvel, version " QUORVEL_VERSION ":";
  bool found = false;
  for (const std::string& line : guide_lines()) found = found || line.find(citation) != std::string::npos;
  EXPECT_TRUE(found) << "no \"" << citation << "\" in the guide's \"How to cite\"";
}

}  // namespace
}  // namespace quorvel
