// The lines of one statistics cell, and when a double-click yields none.
#include "core/model/concordance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

// Adds one file whose labels have the given spans, the way a finished
// search does.
void install(SearchSnapshot& state, const std::string& file_name, const std::string& text,
             const std::vector<std::pair<std::string, SpanList>>& labels) {
  // Text and spans are both stored and no path is set, so the lines of this file come from memory
  // alone.
  FileSearchResult file;
  file.file_name = file_name;
  file.text = std::make_shared<const CorpusText>(text);
  for (const auto& [label, spans] : labels) {
    // The count is taken from the span list, so the two agree. An empty list still records its
    // label, with count 0, which is not the same as a label that was not searched.
    file.counts.assign(label, spans.size());
    file.spans.assign(label, std::make_shared<const SpanList>(spans));
  }
  state.add_file(std::make_shared<const FileSearchResult>(std::move(file)));
}

// The file of that name as a search that kept its counts only leaves it.
void drop_spans(SearchSnapshot& state, const std::string& file_name) {
  // The stored result is const, so a copy loses its spans and goes in under the same name; the
  // tests rely on it taking the place of the first entry. The file must be installed beforehand,
  // as the result of find_file is dereferenced at once.
  auto counts_only = std::make_shared<FileSearchResult>(*state.find_file(file_name));
  counts_only->spans.clear();
  state.add_file(std::move(counts_only));
}

std::vector<ConcordanceLine> all_lines(const ConcordanceCell& cell) {
  std::vector<ConcordanceLine> lines;
  for (std::size_t i = 0; i < cell.size(); ++i) lines.push_back(cell.line(i));
  return lines;
}

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A cell without matches, or one that does not exist, is answered with nothing; matches that were
// counted but cannot be shown give a warning.
TEST(OpenConcordance, MissesAndWarnings) {
  SearchSnapshot state;
  install(state, "a.txt", "the cat", {{"HIT", {{0, 3}}}, {"NONE", {}}});
  install(state, "empty.txt", "", {{"EMPTY", {{0, 0}}}});

  struct Case {
    const char* name;
    std::size_t column;
    std::string label;
    ConcordanceOutcome::Kind kind;
  };
  // Column 0 holds the patterns and the files follow from column 1, so two files end at column 2
  // and column 3 is the first beyond them. EMPTY has the single span {0, 0}, so its count is 1
  // although the text has no character to show.
  const Case cases[] = {
      {"pattern column", 0, "HIT", ConcordanceOutcome::Kind::nothing},
      {"past the last file", 3, "HIT", ConcordanceOutcome::Kind::nothing},
      {"count zero", 1, "NONE", ConcordanceOutcome::Kind::nothing},
      {"label not searched", 1, "OTHER", ConcordanceOutcome::Kind::nothing},
      {"empty text with a match", 2, "EMPTY", ConcordanceOutcome::Kind::warning},
      {"usable cell", 1, "HIT", ConcordanceOutcome::Kind::lines},
  };
  for (const Case& c : cases) {
    const ConcordanceOutcome outcome = open_concordance(state, c.column, c.label);
    EXPECT_EQ(outcome.kind, c.kind) << c.name;
    if (c.kind != ConcordanceOutcome::Kind::lines) {
      EXPECT_TRUE(outcome.cell.empty()) << c.name;
    }
  }
}

TEST(OpenConcordance, CountWithoutStoredSpansWarns) {
  SearchSnapshot state;
  install(state, "a.txt", "the cat", {{"HIT", {{0, 3}}}});
  drop_spans(state, "a.txt");
  EXPECT_EQ(open_concordance(state, 1, "HIT").kind, ConcordanceOutcome::Kind::warning);
}

// A label's lines over the corpus: each file's lines as its own cell lists
// them, files in search order, the FILE column telling them apart; sorting
// by position keeps the files apart too.
TEST(OpenConcordanceOfLabel, EveryFilesLinesInFileOrder) {
  // The names are not in alphabetical order and a.txt stores its later match first, so an
  // accidental sort by name or by offset would show up in the expected lines.
  SearchSnapshot state;
  install(state, "b.txt", "x not y", {{"NEG", {{2, 5}}}, {"Q", {}}});
  install(state, "none.txt", "nothing", {{"NEG", {}}, {"Q", {}}});
  install(state, "a.txt", "not a, not b", {{"NEG", {{7, 10}, {0, 3}}}, {"Q", {}}});

  const ConcordanceOutcome outcome = open_concordance_of_label(state, "NEG");
  ASSERT_EQ(outcome.kind, ConcordanceOutcome::Kind::lines);
  // none.txt was searched but has no NEG match, so it adds no line and is not counted.
  EXPECT_EQ(outcome.cell.file_count(), 2u);
  const std::vector<ConcordanceLine> lines = all_lines(outcome.cell);
  const std::vector<ConcordanceLine> expected = {
      {"b.txt", "x ", "not", " y"}, {"a.txt", "not a, ", "not", " b"}, {"a.txt", "", "not", " a, not b"}};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(concordance_order(outcome.cell, ConcordanceSort::position, ""),
            (std::vector<std::uint32_t>{0, 2, 1}));

  EXPECT_EQ(open_concordance_of_label(state, "Q").kind, ConcordanceOutcome::Kind::nothing);
  EXPECT_EQ(open_concordance_of_label(state, "OTHER").kind, ConcordanceOutcome::Kind::nothing);
  // One file with a count but no spans is enough to turn the whole label into a warning, even
  // though b.txt could still show its line.
  drop_spans(state, "a.txt");
  EXPECT_EQ(open_concordance_of_label(state, "NEG").kind, ConcordanceOutcome::Kind::warning);
}

// A file beyond the memory budget has its lines found again, unless its
// counts already say that they could not be shown: then no byte is read.
TEST(OpenConcordance, ACellBeyondTheBudgetIsFoundAgainUnlessItsCountIsTooLarge) {
  SearchSnapshot state;
  // Both pairs need the same type for the braced list to be deduced, hence the explicit
  // std::uint64_t around the 3.
  for (const auto& [name, count] : {std::pair{"few.txt", std::uint64_t{3}}, std::pair{"many.txt", kMaxConcordanceLines + 1}}) {
    auto file = std::make_shared<FileSearchResult>();
    file->file_name = name;
    // The test creates no file here, so the outcomes below have to come from the counts alone.
    file->path = std::string("/nowhere/") + name;
    file->counts.assign("L", count);
    state.add_file(std::move(file));
  }
  const ConcordanceOutcome few = open_concordance_of_file(state, "few.txt", "L");
  EXPECT_EQ(few.kind, ConcordanceOutcome::Kind::find_again);
  ASSERT_EQ(few.files.size(), 1u);
  EXPECT_EQ(few.files[0]->file_name, "few.txt");

  const ConcordanceOutcome many = open_concordance_of_file(state, "many.txt", "L");
  EXPECT_EQ(many.kind, ConcordanceOutcome::Kind::too_large);
  EXPECT_EQ(many.lines, kMaxConcordanceLines + 1);
  const ConcordanceOutcome all = open_concordance_of_label(state, "L");
  EXPECT_EQ(all.kind, ConcordanceOutcome::Kind::too_large);
  // The limit applies to the sum over the files: 3 + (kMaxConcordanceLines + 1) =
  // kMaxConcordanceLines + 4.
  EXPECT_EQ(all.lines, kMaxConcordanceLines + 4);
}

TEST(ConcordanceLines, ContextIsCutInCodePoints) {
  // 300 code points, each two bytes wide, so byte and code-point offsets differ.
  const std::string text = repeat("\xC3\xA9", 300);
  SearchSnapshot state;
  // Spans are code-point offsets and context is cut at 100 on either side. {30, 32} has 30 before
  // it and 268 after, cut to 100; {288, 290} has 288 before it, cut to 100, and 10 after. The
  // empty span {150, 150} still yields a line, with an empty node.
  install(state, "f.txt", text, {{"L", {{30, 32}, {288, 290}, {150, 150}}}});

  const ConcordanceOutcome outcome = open_concordance(state, 1, "L");
  ASSERT_EQ(outcome.kind, ConcordanceOutcome::Kind::lines);
  const std::vector<ConcordanceLine> lines = all_lines(outcome.cell);
  ASSERT_EQ(lines.size(), 3u);
  // Stored order, not text order.
  EXPECT_EQ(lines[0], (ConcordanceLine{"f.txt", repeat("\xC3\xA9", 30), repeat("\xC3\xA9", 2), repeat("\xC3\xA9", 100)}));
  EXPECT_EQ(lines[1], (ConcordanceLine{"f.txt", repeat("\xC3\xA9", 100), repeat("\xC3\xA9", 2), repeat("\xC3\xA9", 10)}));
  EXPECT_EQ(lines[2], (ConcordanceLine{"f.txt", repeat("\xC3\xA9", 100), "", repeat("\xC3\xA9", 100)}));
}

TEST(ConcordanceLines, LineBreaksBecomeSpaces) {
  SearchSnapshot state;
  install(state, "f.txt", "one\ntwo\nthree", {{"L", {{2, 5}}}});
  const ConcordanceOutcome outcome = open_concordance(state, 1, "L");
  ASSERT_EQ(outcome.kind, ConcordanceOutcome::Kind::lines);
  // Span {2, 5} covers "e\nt", so the node itself contains a break as well as the right context.
  // Each break becomes one space, which keeps the lengths unchanged.
  EXPECT_EQ(outcome.cell.line(0), (ConcordanceLine{"f.txt", "on", "e t", "wo three"}));
}

TEST(ConcordanceLines, CellOutlivesANewSearch) {
  SearchSnapshot state;
  install(state, "f.txt", "keep me", {{"L", {{0, 4}}}});
  // The cell is copied out of a temporary outcome and the snapshot is then replaced, so the cell
  // must share ownership of the text and spans it reads.
  const ConcordanceCell cell = open_concordance(state, 1, "L").cell;
  state = SearchSnapshot();
  ASSERT_EQ(cell.size(), 1u);
  EXPECT_EQ(cell.line(0).node, "keep");
}

}  // namespace
}  // namespace quorvel
