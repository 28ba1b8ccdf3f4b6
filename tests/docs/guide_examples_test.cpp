// The guide teaches the dialect by example. Each example is a table row
// `| Pattern | Sentence | Matches |`; this test reads every such row out of
// docs/guide.md, runs the pattern over the sentence through the probe and
// compares the matched texts, so that the guide cannot drift from what the
// program does. The "| Text | Words |" rows are checked the same way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/docs/guide_tables.h"
#include "tests/docs/probe_search.h"

namespace quorvel {
namespace {

using testing::code_points;
using testing::code_spans;
using testing::guide_lines;
using testing::probe_search;
using testing::rows_of_tables;
using testing::slice;
using testing::TableRow;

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
