/*
 * Saves concordance lines as tab-separated text or as an xlsx workbook, then reads the bytes or
 * the unzipped XML back and compares them with what the lines held. Lines go in as a count and a
 * function from index to line, so a test can pass a small vector or compute a million lines as
 * they are asked for. Workbook checks look at the raw XML, since what matters is what a
 * spreadsheet would load: cell type, kept spaces, escapes, style and sheet. Failure tests also
 * check what is left on disk, as a save that fails must leave the earlier file as it was.
 */
#include "export/concordance_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/concordance_workbook.h"
#include "export_test_support.h"

namespace quorvel {
namespace {

using testing::save_concordance_lines_to;
using testing::save_concordance_to;
using testing::delimited_content;
using testing::read_file;
using testing::TempDir;
using testing::all_elements;
using testing::attribute;
using testing::cell_elements;
using testing::cell_texts;
using testing::nth_element;
using testing::sheet_xml;
using testing::unzip_member;

// The function keeps a reference to the vector, not a copy, so the vector must outlive the
// returned value. Callers here pass a named vector or a constant; a temporary would be gone before
// the first line is asked for.
ConcordanceLines lines_of(const std::vector<ConcordanceLine>& lines) {
  return {lines.size(), [&lines](std::size_t i) { return lines[i]; }};
}

// Counts units, not bytes: with the two-byte "é" and times = 3 the result is 3 code points in 6
// bytes. The tests of the cell limit depend on that difference.
std::string repeated(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

// An xlsx file is a zip archive, and its first entry header begins with the letters PK. The text
// form has the heading FILE at its start, so the two cannot be confused.
bool is_workbook(const std::string& path) { return read_file(path).starts_with("PK"); }

// Texts a spreadsheet would change if it took them for typed input: 007 would lose its zeros, =1+1
// would become a formula and #N/A an error value. The edge spaces would go too unless the XML asks
// to keep them.
const std::vector<ConcordanceLine> kTwoLines{
    {"a.txt", "the number ", "007", " again"},
    {"b.txt", "=1+1", "#N/A", "  spaced  "},
};

TEST(ConcordanceSave, ChoosesTheWorkbookForXlsxInAnyCase) {
  TempDir dir;
  struct Case {
    const char* name;
    bool workbook;
  };
  // Only the last extension decides, so c.xlsx.txt is text, and a bare "xlsx" without a dot has no
  // extension at all.
  const Case cases[] = {
      {"c.xlsx", true},  {"c.XLSX", true},     {"c.XlSx", true}, {"c.txt", false},
      {"c.csv", false},  {"c.xlsx.txt", false}, {"xlsx", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    UserMessage message = save_concordance_lines_to(lines_of(kTwoLines), path);
    EXPECT_EQ(message.kind, UserMessage::Kind::information);
    EXPECT_EQ(message.title, "Success");
    EXPECT_EQ(message.text, "Concordance saved to " + path);
    // The file's content is checked as well as the message, because the message reads the same for
    // both formats.
    EXPECT_EQ(is_workbook(path), c.workbook);
  }
}

TEST(ConcordanceText, WritesTabSeparatedLinesWithMinimalQuoting) {
  TempDir dir;
  // A tab, a double quote or a carriage return puts a field in quotes, and a quote inside is
  // doubled: say "hi" becomes "say ""hi""". A comma does not, since the separator is a tab.
  // Control characters that the workbook refuses, such as U+000B, pass through here unchanged.
  const std::vector<ConcordanceLine> lines{
      {"a.txt", "left, with comma", "007", "=1+1"},
      {"b.txt", "tab\there", "say \"hi\"", "cr\rend"},
      {"c.txt", "", "", "\x01\x0b raw controls"},
  };
  std::string path = dir.file("c.txt");
  save_concordance_lines_to(lines_of(lines), path);
  EXPECT_EQ(read_file(path), delimited_content({
                                 "FILE\tLEFT\tNODE\tRIGHT",
                                 "a.txt\tleft, with comma\t007\t=1+1",
                                 "b.txt\t\"tab\there\"\t\"say \"\"hi\"\"\"\t\"cr\rend\"",
                                 "c.txt\t\t\t\x01\x0b raw controls",
                             }));
}

TEST(ConcordanceText, NeverCutsALongNode) {
  TempDir dir;
  // Ten code points over the limit of a workbook cell. That limit belongs to the worksheet, so the
  // text form must write the node whole.
  std::string node = repeated("é", kCellMaxCodePoints + 10);
  const std::vector<ConcordanceLine> lines{{"a.txt", "l", node, "r"}};
  std::string path = dir.file("long.txt");
  save_concordance_lines_to(lines_of(lines), path);
  EXPECT_EQ(read_file(path), delimited_content({"FILE\tLEFT\tNODE\tRIGHT", "a.txt\tl\t" + node + "\tr"}));
}

// Large enough to pass through the writer's buffer more than once.
TEST(ConcordanceText, StreamsManyLinesInOrder) {
  TempDir dir;
  std::vector<ConcordanceLine> lines;
  std::vector<std::string> expected{"FILE\tLEFT\tNODE\tRIGHT"};
  for (int i = 0; i < 50'000; ++i) {
    lines.push_back({"f.txt", "left " + std::to_string(i), "node", "right"});
    expected.push_back("f.txt\tleft " + std::to_string(i) + "\tnode\tright");
  }
  std::string path = dir.file("many.txt");
  save_concordance_lines_to(lines_of(lines), path);
  EXPECT_EQ(read_file(path), delimited_content(expected));
}

TEST(ConcordanceWorkbook, HasOneSheetNamedSheet1) {
  TempDir dir;
  std::string path = dir.file("c.xlsx");
  save_concordance_lines_to(lines_of(kTwoLines), path);
  std::vector<std::string> names;
  for (const std::string& sheet : all_elements(unzip_member(path, "xl/workbook.xml"), "sheet")) {
    names.push_back(attribute(sheet, "name"));
  }
  EXPECT_EQ(names, std::vector<std::string>{"Sheet1"});
}

TEST(ConcordanceWorkbook, StoresEveryCellAsTheTextShown) {
  TempDir dir;
  std::string path = dir.file("c.xlsx");
  save_concordance_lines_to(lines_of(kTwoLines), path);
  std::string sheet = sheet_xml(path);

  EXPECT_EQ(cell_texts(sheet), (std::vector<std::string>{"FILE", "LEFT", "NODE", "RIGHT",
                                                         "a.txt", "the number ", "007", " again",
                                                         "b.txt", "=1+1", "#N/A", "  spaced  "}));
  std::vector<std::string> cells = cell_elements(sheet);
  // Three rows of four columns: the heading and two lines. The count is asserted first so that the
  // loop below cannot pass on an empty list.
  ASSERT_EQ(cells.size(), 12u);
  for (const std::string& cell : cells) {
    SCOPED_TRACE(cell);
    // Text may be stored in the cell itself (inlineStr) or in the shared string table (s); either
    // keeps 007 as text. A cell without a type would be read as a number.
    EXPECT_TRUE(cell.find(R"(t="inlineStr")") != std::string::npos ||
                cell.find(R"(t="s")") != std::string::npos);
  }
  EXPECT_EQ(sheet.find("<f>"), std::string::npos) << "no formula anywhere";
  // D3 is the last cell expected: the heading takes row 1, so the second line lands in row 3.
  EXPECT_NE(sheet.find(R"(<c r="D3")"), std::string::npos);
  // The search text stops after the column letter, so it finds a cell of column E in any row.
  EXPECT_EQ(sheet.find(R"(<c r="E)"), std::string::npos) << "no column beyond D";
  EXPECT_EQ(sheet.find(R"(<row r="4")"), std::string::npos) << "no row beyond the lines";
}

// Spreadsheets drop the edge spaces of a text that does not ask to keep them.
TEST(ConcordanceWorkbook, KeepsLeadingAndTrailingSpaces) {
  TempDir dir;
  std::string path = dir.file("c.xlsx");
  save_concordance_lines_to(lines_of(kTwoLines), path);
  std::string sheet = sheet_xml(path);
  EXPECT_NE(sheet.find(R"(<t xml:space="preserve">  spaced  </t>)"), std::string::npos);
  EXPECT_NE(sheet.find(R"(<t xml:space="preserve"> again</t>)"), std::string::npos);
}

TEST(ConcordanceWorkbook, StylesTheHeadingRowOnly) {
  TempDir dir;
  std::string path = dir.file("c.xlsx");
  save_concordance_lines_to(lines_of(kTwoLines), path);
  std::string sheet = sheet_xml(path);
  std::string styles = unzip_member(path, "xl/styles.xml");

  std::vector<std::string> cells = cell_elements(sheet);
  ASSERT_EQ(cells.size(), 12u);
  std::string heading_style = attribute(cells[0], "s");
  // std::stoul below throws on an empty string, so a heading without a style must stop the test
  // here.
  ASSERT_FALSE(heading_style.empty());
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(attribute(cells[i], "s"), heading_style);
  // Cells from index 4 on belong to the lines and must carry no style of their own.
  for (std::size_t i = 4; i < cells.size(); ++i) EXPECT_EQ(attribute(cells[i], "s"), "") << cells[i];

  // A cell's s attribute is a zero-based index into cellXfs. The list is cut out first because xf
  // elements also occur under cellStyleXfs, and counting those would pick the wrong one. The xf
  // found then points on, by fontId and borderId, into the lists of fonts and borders.
  std::string xf = nth_element(nth_element(styles, "cellXfs", 0), "xf", std::stoul(heading_style));
  ASSERT_FALSE(xf.empty()) << styles;
  EXPECT_EQ(attribute(xf, "applyAlignment"), "1");
  std::string alignment = nth_element(xf, "alignment", 0);
  EXPECT_EQ(attribute(alignment, "horizontal"), "center");
  EXPECT_EQ(attribute(alignment, "vertical"), "top");

  std::string font = nth_element(nth_element(styles, "fonts", 0), "font", std::stoul(attribute(xf, "fontId")));
  EXPECT_NE(font.find("<b/>"), std::string::npos) << font;

  std::string border =
      nth_element(nth_element(styles, "borders", 0), "border", std::stoul(attribute(xf, "borderId")));
  for (const char* side : {"left", "right", "top", "bottom"}) {
    EXPECT_EQ(attribute(nth_element(border, side, 0), "style"), "thin") << side << " in " << border;
  }
}

// The cut counts code points: two-byte characters expose a cut by bytes.
TEST(ConcordanceWorkbook, CutsANodeToTheCellLimit) {
  TempDir dir;
  std::string path = dir.file("long.xlsx");
  // One code point too many, so exactly one must go. The save still reports success: a cut node is
  // not an error.
  const std::vector<ConcordanceLine> lines{{"a.txt", "l", repeated("é", kCellMaxCodePoints + 1), "r"}};
  UserMessage message = save_concordance_lines_to(lines_of(lines), path);
  ASSERT_EQ(message.kind, UserMessage::Kind::information) << message.text;
  std::vector<std::string> texts = cell_texts(sheet_xml(path));
  ASSERT_EQ(texts.size(), 8u);
  // Index 6 is the NODE of the first line: four heading cells, then FILE and LEFT.
  EXPECT_EQ(texts[6], repeated("é", kCellMaxCodePoints));
}

TEST(ConcordanceWorkbook, RefusesCharactersItCannotHoldBeforeTouchingTheFile) {
  TempDir dir;
  struct Case {
    std::string text;
    const char* named;
  };
  // The NUL case gives its length, as a plain literal would end at the NUL. The z after the other
  // characters is no hexadecimal digit, so it ends the escape; a letter such as b would be read as
  // part of it.
  const Case cases[] = {
      {std::string("a\0b", 3), "U+0000"}, {"a\x08z", "U+0008"}, {"a\x0bz", "U+000B"},
      {"a\x0cz", "U+000C"},              {"a\x0ez", "U+000E"}, {"a\x1fz", "U+001F"},
      {"a\xEF\xBF\xBEz", "U+FFFE"},      {"a\xEF\xBF\xBFz", "U+FFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    // Each case has its own fresh name, so the check that no file appeared cannot be upset by
    // another case. The existing file is written anew for each.
    std::string fresh = dir.file(std::string("fresh-") + c.named + ".xlsx");
    std::string existing = dir.file("existing.xlsx");
    std::ofstream(existing) << "earlier workbook";
    const std::vector<ConcordanceLine> lines{{"a.txt", "l", "n", "r"}, {"a.txt", "l", c.text, "r"}};

    for (const std::string& path : {fresh, existing}) {
      UserMessage message = save_concordance_lines_to(lines_of(lines), path);
      EXPECT_EQ(message.kind, UserMessage::Kind::error);
      EXPECT_EQ(message.title, "Error");
      EXPECT_TRUE(message.text.starts_with("Failed to save concordance: line 2 (NODE)")) << message.text;
      EXPECT_NE(message.text.find(c.named), std::string::npos) << message.text;
    }
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(read_file(existing), "earlier workbook");
  }
}

// A spreadsheet reads "_xHHHH_" in the XML as U+HHHH, so such a sequence in
// the user's text must reach the file with its underscore escaped.
TEST(ConcordanceWorkbook, ProtectsTextsThatLookLikeCharacterEscapes) {
  TempDir dir;
  std::string path = dir.file("c.xlsx");
  // Only an underscore, x, four hexadecimal digits and an underscore form an escape. _x004_ has
  // three digits, _xZZZZ_ has none that are hexadecimal and x0041_ lacks the first underscore, so
  // those stay as they are. In __x0041__ the second underscore opens the sequence and is the one
  // escaped.
  const std::vector<ConcordanceLine> lines{{"_x0041_.txt", "a_x00e9_b", "_x004_ _xZZZZ_ x0041_", "__x0041__"}};
  ASSERT_EQ(save_concordance_lines_to(lines_of(lines), path).kind, UserMessage::Kind::information);
  std::vector<std::string> texts = cell_texts(sheet_xml(path));
  ASSERT_EQ(texts.size(), 8u);
  // _x005F_ is the escape for the underscore itself, so a spreadsheet turns this back into
  // _x0041_.txt. The expected texts are the stored form, not the form shown to the user.
  EXPECT_EQ(texts[4], "_x005F_x0041_.txt");
  EXPECT_EQ(texts[5], "a_x005F_x00e9_b");
  EXPECT_EQ(texts[6], "_x004_ _xZZZZ_ x0041_");
  EXPECT_EQ(texts[7], "__x005F_x0041__");
}

TEST(ConcordanceWorkbook, KeepsTabsAndLineBreaks) {
  TempDir dir;
  std::string path = dir.file("c.xlsx");
  // Tab, line feed and carriage return are the control characters below U+0020 that XML 1.0
  // allows, so they must not be refused like the others.
  const std::vector<ConcordanceLine> lines{{"a.txt", "tab\there", "line\nbreak", "cr\rhere"}};
  UserMessage message = save_concordance_lines_to(lines_of(lines), path);
  ASSERT_EQ(message.kind, UserMessage::Kind::information) << message.text;
  std::vector<std::string> texts = cell_texts(sheet_xml(path));
  ASSERT_EQ(texts.size(), 8u);
  EXPECT_EQ(texts[5], "tab\there");
  EXPECT_EQ(texts[6], "line\nbreak");
}

// Lines of empty texts write no cells, so a sheet at the row limit is quick
// to make; only the last line carries text, to show where it landed.
ConcordanceLines sparse_lines(std::size_t count) {
  return {count, [count](std::size_t i) {
            return i + 1 == count ? ConcordanceLine{"last.txt", "", "", ""} : ConcordanceLine{};
          }};
}

TEST(ConcordanceWorkbook, HoldsLinesUpToTheWorksheetsLastRow) {
  TempDir dir;
  std::string fits = dir.file("fits.xlsx");
  // One row goes to the heading, so 1,048,575 lines fill the sheet exactly and the last of them
  // stands in row 1,048,576.
  UserMessage message = save_concordance_lines_to(sparse_lines(kWorksheetMaxRows - 1), fits);
  ASSERT_EQ(message.kind, UserMessage::Kind::information) << message.text;
  EXPECT_NE(sheet_xml(fits).find(R"(<c r="A1048576")"), std::string::npos);
}

// More lines than a sheet holds go on over further sheets, each with the
// heading row, in order: the first line of each sheet follows the last of
// the one before.
TEST(ConcordanceWorkbook, SpreadsLinesBeyondASheetOverFurtherSheets) {
  TempDir dir;
  const std::size_t per_sheet = kWorksheetMaxRows - 1;
  // Two lines more than fit, so the second sheet has both a first and a last line to check.
  const std::size_t count = per_sheet + 2;
  const ConcordanceLines lines{count, [&](std::size_t i) {
                                 // Only the lines at the ends of each sheet carry their index: 0
                                 // and 1048574 on the first, 1048575 and 1048576 on the second. A
                                 // line lost, doubled or moved at the boundary would change these
                                 // numbers.
                                 const bool edge = i == 0 || i + 1 == per_sheet || i == per_sheet || i + 1 == count;
                                 return edge ? ConcordanceLine{std::to_string(i), "", "", ""} : ConcordanceLine{};
                               }};
  const std::string path = dir.file("two-sheets.xlsx");
  const UserMessage message = save_concordance_lines_to(lines, path);
  ASSERT_EQ(message.kind, UserMessage::Kind::information) << message.text;

  std::vector<std::string> names;
  for (const std::string& sheet : all_elements(unzip_member(path, "xl/workbook.xml"), "sheet")) {
    names.push_back(attribute(sheet, "name"));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Sheet1", "Sheet2"}));
  EXPECT_EQ(cell_texts(sheet_xml(path)),
            (std::vector<std::string>{"FILE", "LEFT", "NODE", "RIGHT", "0", std::to_string(per_sheet - 1)}));
  EXPECT_NE(sheet_xml(path).find(R"(<c r="A1048576")"), std::string::npos);
  EXPECT_EQ(cell_texts(unzip_member(path, "xl/worksheets/sheet2.xml")),
            (std::vector<std::string>{"FILE", "LEFT", "NODE", "RIGHT", std::to_string(per_sheet),
                                      std::to_string(per_sheet + 1)}));
}

// The same rule on a small scale, where the sheets' every cell can be read.
TEST(ConcordanceWorkbook, EverySheetStartsWithTheHeadingRow) {
  TempDir dir;
  std::vector<ConcordanceLine> five;
  for (int i = 0; i < 5; ++i) five.push_back({"f.txt", "l" + std::to_string(i), "n", "r"});
  const std::string path = dir.file("small-sheets.xlsx");
  // The last argument is the number of lines per sheet, not counting the heading, so five lines
  // split into 2, 2 and 1. A result that holds a value would be a failure.
  ASSERT_FALSE(write_concordance_workbook(lines_of(five), path, 2));
  const std::vector<std::vector<std::string>> expected = {
      {"FILE", "LEFT", "NODE", "RIGHT", "f.txt", "l0", "n", "r", "f.txt", "l1", "n", "r"},
      {"FILE", "LEFT", "NODE", "RIGHT", "f.txt", "l2", "n", "r", "f.txt", "l3", "n", "r"},
      {"FILE", "LEFT", "NODE", "RIGHT", "f.txt", "l4", "n", "r"}};
  for (std::size_t sheet = 0; sheet < expected.size(); ++sheet) {
    EXPECT_EQ(cell_texts(unzip_member(path, "xl/worksheets/sheet" + std::to_string(sheet + 1) + ".xml")),
              expected[sheet])
        << sheet;
  }
}

// Root ignores permission bits, so the failures are made with paths no one
// can create, and with things that are not files: a save never replaces a
// device or a folder. (A full disk: save_failure_test.cpp.)
TEST(ConcordanceSave, ReportsTheFailureItselfAndNeverSuccess) {
  TempDir dir;
  // The links lead to a device that exists and can be opened, so the save must look at what the
  // path leads to, not only at whether it opens.
  std::filesystem::create_symlink("/dev/full", dir.file("full.xlsx"));
  std::filesystem::create_symlink("/dev/full", dir.file("full.txt"));
  std::filesystem::create_directory(dir.file("folder.xlsx"));
  std::filesystem::create_directory(dir.file("folder.txt"));
  std::string plain_file = dir.file("plain-file");
  std::ofstream(plain_file) << "x";

  struct Case {
    std::string path;
    std::string system_reason;
  };
  const Case cases[] = {
      {dir.file("missing/c.xlsx"), "No such file or directory"},
      {dir.file("missing/c.txt"), "No such file or directory"},
      {plain_file + "/c.xlsx", "Not a directory"},
      {plain_file + "/c.txt", "Not a directory"},
      {dir.file("full.xlsx"), "Not a regular file"},
      {dir.file("full.txt"), "Not a regular file"},
      {dir.file("folder.xlsx"), "Is a directory"},
      {dir.file("folder.txt"), "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    UserMessage message = save_concordance_lines_to(lines_of(kTwoLines), c.path);
    EXPECT_EQ(message.kind, UserMessage::Kind::error);
    EXPECT_EQ(message.title, "Error");
    EXPECT_TRUE(message.text.starts_with("Failed to save concordance: " + c.system_reason + ": " + c.path))
        << message.text;
  }
  // A failed save must not create the missing folder on the way. The check after it follows the
  // link: had the save put a new file in the link's place, the path would no longer lead to a
  // device.
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
  EXPECT_TRUE(std::filesystem::is_character_file(dir.file("full.xlsx")));
}

TEST(ConcordanceSave, SavesTheLinesOfAStatisticsCell) {
  TempDir dir;
  auto text = std::make_shared<const CorpusText>("x 007 y\n=1+1");
  // Spans are half-open offsets into the text: 2 to 5 is 007, and 8 to 12 is =1+1, just after the
  // line break at offset 7.
  auto spans = std::make_shared<const SpanList>(SpanList{{2, 5}, {8, 12}});
  ConcordanceCell cell("f.txt", text, spans);
  EXPECT_FALSE(concordance_save_refusal(cell));

  std::string path = dir.file("cell.txt");
  EXPECT_EQ(save_concordance_to(cell, path).text, "Concordance saved to " + path);
  // The line break shows as a space in the context, so each hit stays on one line of the file. The
  // second hit ends the text and so has an empty RIGHT field.
  EXPECT_EQ(read_file(path), delimited_content({
                                 "FILE\tLEFT\tNODE\tRIGHT",
                                 "f.txt\tx \t007\t y =1+1",
                                 "f.txt\tx 007 y \t=1+1\t",
                             }));
}

TEST(ConcordanceSaveRefusal, WarnsAboutAnEmptyConcordance) {
  // A default cell has no lines. The refusal is a warning, not an error, as nothing was tried and
  // nothing failed; the cell with two hits above gives no refusal.
  std::optional<UserMessage> refusal = concordance_save_refusal(ConcordanceCell{});
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->kind, UserMessage::Kind::warning);
  EXPECT_EQ(refusal->title, "Warning");
  EXPECT_EQ(refusal->text, "No concordance lines to save.");
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// A save told to stop at any point, even after the last line while the
// workbook is closed and checked, fails as cancelled and leaves the old file
// and nothing else in the folder; one never stopped reports its lines in
// order up to the total.
TEST(ConcordanceSave, ProgressReportsAndCancelKeepsTheOldFile) {
  // The extra 5 keeps the total off the regular reporting step, so the report at the end has to be
  // made for its own sake.
  const std::size_t total = 3 * kLinesPerProgressReport + 5;
  const ConcordanceLine line{"a.txt", "left ", "node", " right"};
  const ConcordanceLines lines{total, [&line](std::size_t) { return line; }};
  struct Case {
    const char* name;
    std::size_t stop_at;  // the first report with done >= this says stop; total + 1: never
  };
  // Every stop value except total + 1 is a count that is reported exactly, which lets the test
  // expect the last report to equal it. A stop at 0 needs a report before any line is written.
  const Case cases[] = {
      {"t.txt", 0},
      {"t.txt", kLinesPerProgressReport},
      {"t.txt", total},
      {"t.txt", total + 1},
      {"w.xlsx", 0},
      {"w.xlsx", 2 * kLinesPerProgressReport},
      {"w.xlsx", total},  // the last word, after the workbook is written
      {"w.xlsx", total + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " stopped at " + std::to_string(c.stop_at));
    // Made anew for each case, so the folder listing below sees only what this one save left.
    TempDir dir;
    const std::string path = dir.file(c.name);
    { std::ofstream(path) << "old content"; }
    std::vector<std::size_t> reports;
    const SaveProgress progress{[&](std::size_t done, std::size_t all) {
      EXPECT_EQ(all, total);
      reports.push_back(done);
      // Returning false asks the save to stop. With stop_at = total + 1 this stays true even for
      // the final report, so the save runs to its end.
      return done < c.stop_at;
    }};
    const std::optional<Failure> failure = save_concordance_lines(lines, path, FormulaGuard::off, progress);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file(""))) {
      names.push_back(entry.path().filename().string());
    }
    // The listing must hold the target alone after success as well as after a cancel, so a
    // temporary file left behind fails either way.
    EXPECT_EQ(names, std::vector<std::string>{c.name});
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    if (c.stop_at > total) {
      EXPECT_FALSE(failure) << failure->description;
      EXPECT_EQ(reports.back(), total);
      EXPECT_NE(read_file(path), "old content");
    } else {
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->description, kSaveCancelled);
      // The last report is the one that said stop: after a false answer the save must not call
      // back again.
      EXPECT_EQ(reports.back(), c.stop_at);
      EXPECT_EQ(read_file(path), "old content");
    }
  }
}

}  // namespace
}  // namespace quorvel
