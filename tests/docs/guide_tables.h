// Reading docs/guide.md's Markdown tables, so that tests can run what a
// table shows and compare it with what the table says.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "tests/docs/probe_search.h"

namespace quorvel::testing {

inline std::vector<std::string> guide_lines() {
  std::ifstream in(QUORVEL_GUIDE_PATH);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The cells of a table row; "\|" is a pipe inside a cell, as in GitHub's
// tables.
inline std::vector<std::string> cells_of(const std::string& row) {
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
inline std::vector<std::string> code_spans(const std::string& cell) {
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

// The body rows of every table whose heading row is heading, one list per
// table, in the guide's order.
inline std::vector<std::vector<TableRow>> tables_with_heading(const std::vector<std::string>& lines,
                                                              const std::string& heading) {
  std::vector<std::vector<TableRow>> tables;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != heading) continue;
    tables.emplace_back();
    for (i += 2; i < lines.size() && lines[i].starts_with("|"); ++i) {
      tables.back().push_back({static_cast<int>(i + 1), cells_of(lines[i])});
    }
  }
  return tables;
}

// The body rows of all those tables together.
inline std::vector<TableRow> rows_of_tables(const std::vector<std::string>& lines, const std::string& heading) {
  std::vector<TableRow> rows;
  for (const std::vector<TableRow>& table : tables_with_heading(lines, heading)) {
    rows.insert(rows.end(), table.begin(), table.end());
  }
  return rows;
}

// Code points, as the probe counts its offsets.
inline std::vector<std::string> code_points(const std::string& utf8) {
  std::vector<std::string> points;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    points.push_back(utf8.substr(i, length));
    i += length;
  }
  return points;
}

inline std::string slice(const std::vector<std::string>& points, std::size_t start, std::size_t end) {
  std::string text;
  for (std::size_t i = start; i < end; ++i) text += points[i];
  return text;
}

}  // namespace quorvel::testing
