// Judgements as the concordance shows them: which match a line of a cell
// is, which lines a choice of judgement keeps, and a sample's lines cut from
// the files that hold them, with the keys no file holds set apart.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/model/judged_lines.h"

namespace quorvel {
namespace {

std::shared_ptr<const FileSearchResult> file_with_text(const std::string& name, const std::string& text) {
  auto file = std::make_shared<FileSearchResult>();
  file->file_name = name;
  file->text = std::make_shared<const CorpusText>(text);
  file->length = file->text->length();
  return file;
}

// Two files' lines in one cell, the second file's spans out of text order,
// as a label's expressions store them.
ConcordanceCell two_file_cell() {
  return ConcordanceCell({{"a.txt", std::make_shared<const CorpusText>("not one, not two"),
                           std::make_shared<const SpanList>(SpanList{{0, 3}, {9, 12}})},
                          {"b.txt", std::make_shared<const CorpusText>("we are not, not"),
                           std::make_shared<const SpanList>(SpanList{{12, 15}, {7, 10}})}});
}

TEST(JudgedLines, ALineIsItsFilesMatchUnderTheCellsLabel) {
  const ConcordanceCell cell = two_file_cell();
  EXPECT_EQ(line_match(cell, 0, "NEG"), (MatchKey{"a.txt", "NEG", 0, 3}));
  EXPECT_EQ(line_match(cell, 2, "NEG"), (MatchKey{"b.txt", "NEG", 12, 15}));
  EXPECT_EQ(line_match(cell, 3, "NEG"), (MatchKey{"b.txt", "NEG", 7, 10}));
}

TEST(JudgedLines, AChoiceKeepsTheLinesJudgedSoInTheOrderGiven) {
  const ConcordanceCell cell = two_file_cell();
  Judgements judgements;
  judgements[{"a.txt", "NEG", 9, 12}] = {Judgement::correct, ""};
  judgements[{"b.txt", "NEG", 7, 10}] = {Judgement::wrong, ""};
  judgements[{"b.txt", "NEG", 12, 15}] = {Judgement::correct, ""};
  judgements[{"a.txt", "OTHER", 0, 3}] = {Judgement::wrong, ""};  // another label's: not these lines'
  const std::vector<std::uint32_t> order{3, 2, 1, 0};
  struct Case {
    JudgementChoice choice;
    std::vector<std::uint32_t> kept;
  };
  const std::vector<Case> cases{
      {JudgementChoice::any, {3, 2, 1, 0}},    {JudgementChoice::correct, {2, 1}},
      {JudgementChoice::wrong, {3}},           {JudgementChoice::unsure, {}},
      {JudgementChoice::unjudged, {0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keep_judged(cell, "NEG", &order, judgements, c.choice), c.kept) << static_cast<int>(c.choice);
  }
  EXPECT_EQ(keep_judged(cell, "NEG", nullptr, judgements, JudgementChoice::correct),
            (std::vector<std::uint32_t>{1, 2}));
}

TEST(JudgedLines, ASampleCellCutsEachKeysLineAndSetsApartThoseNoFileHolds) {
  const std::vector<std::shared_ptr<const FileSearchResult>> files{file_with_text("a.txt", "not one, not two"),
                                                                   file_with_text("b.txt", "we are not")};
  const std::vector<MatchKey> keys{{"a.txt", "NEG", 0, 3},  {"a.txt", "NEG", 9, 12},
                                   {"b.txt", "NEG", 7, 10}, {"b.txt", "NEG", 7, 99},  // beyond the text
                                   {"c.txt", "NEG", 0, 3}};                          // no such file
  const SampleCell sample = sample_cell(files, keys);
  ASSERT_EQ(sample.cell.size(), 3u);
  EXPECT_EQ(sample.cell.line(1).node, "not");
  EXPECT_EQ(sample.cell.line(1).left, "not one, ");
  EXPECT_EQ(line_match(sample.cell, 2, "NEG"), keys[2]);
  EXPECT_EQ(sample.missing, (std::vector<MatchKey>{keys[3], keys[4]}));
}

}  // namespace
}  // namespace quorvel
