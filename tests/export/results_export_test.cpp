/*
 * Checks what saving the statistics table produces, as comma- or tab-separated text and as an
 * .xlsx workbook. Small tables are built in memory and go in by one of two routes: whole saves run
 * from a search snapshot through display values and the writer to the user's message, while the
 * quoting and widening tests hand display data straight to the content function. Text results are
 * compared byte for byte, byte-order mark and line terminators included. Workbooks are unzipped
 * and their sheet and style XML searched. Tests that touch the disk each work in a temporary
 * directory of their own, so they share no files.
 */
#include "export/results_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/concordance_export.h"
#include "export_test_support.h"

namespace quorvel {
namespace {

using testing::save_results_to;
using testing::save_concordance_lines_to;
using testing::delimited_content;
using testing::read_file;
using testing::TempDir;
using testing::unzip_member;

// Whether a value is whole or a fraction matters beyond its number: one fraction makes whole
// numbers beside it print with a decimal, so 0 becomes 0.0.
DisplayValue whole(std::uint64_t value) { return DisplayValue::whole(value); }
DisplayValue fraction(double value) { return DisplayValue::fraction(value); }

// file -> [(label, value)] in order.
DisplayData display_data(
    std::initializer_list<std::pair<std::string, std::vector<std::pair<std::string, DisplayValue>>>> files) {
  // Files and labels go in exactly in the order written, which the tests rely on, since the
  // expected rows and columns follow it. Indexing by file name creates the entry even for a file
  // without values.
  DisplayData data;
  for (const auto& [file, values] : files) {
    auto& file_values = data[file];
    for (const auto& [label, value] : values) file_values.assign(label, value);
  }
  return data;
}

// Two files, a.txt of 1,000 words and b.txt of none; NEG counts 5 and 0, Q
// counts 0 and 2.
testing::SavedTable two_file_state(std::string mode) {
  // With 1,000 words, a rate per 1,000 equals the count, so NEG's 5 matches give 5.0 in Ratio
  // mode. The file of no words has nothing to divide by: its 2 matches of Q must come out as 0
  // there, yet as 2 in Counts mode.
  return {{"NEG", "Q"},
          {{"a.txt", 1000, {{"NEG", 5}, {"Q", 0}}}, {"b.txt", 0, {{"NEG", 0}, {"Q", 2}}}},
          display_mode_named(mode)};
}

TEST(ResultsSave, WritesTheRatioExampleByteForByte) {
  TempDir dir;
  testing::SavedTable state = two_file_state("Ratio");

  struct Case {
    bool transpose;
    std::vector<std::string> lines;
  };
  // Untransposed, a.txt's column holds the fraction 5.0, so its Q becomes 0.0, while b.txt's
  // column is all whole and keeps a bare 0. Transposed, that single fraction widens b.txt's zeros
  // as well.
  const Case cases[] = {
      {false, {"PATTERN,a.txt,b.txt", "NEG,5.0,0", "Q,0.0,0"}},
      {true, {"FILES,NEG,Q", "a.txt,5.0,0.0", "b.txt,0.0,0.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transpose ? "transposed" : "untransposed");
    // Both cases save to the same path, so the second also shows that a save replaces the earlier
    // content instead of adding to it.
    std::string path = dir.file("results.csv");
    UserMessage message = save_results_to(state, path, c.transpose);
    EXPECT_EQ(message.kind, UserMessage::Kind::information);
    EXPECT_EQ(message.title, "Success");
    EXPECT_EQ(message.text, "Results saved to " + path);
    EXPECT_EQ(read_file(path), delimited_content(c.lines));
  }
}

TEST(ResultsSave, WritesTheValuesOfTheModeInEffect) {
  TempDir dir;
  std::string path = dir.file("counts.csv");
  // The message is ignored because a failed save would leave no file, and the content check would
  // then fail on an empty string.
  save_results_to(two_file_state("Counts"), path, true);
  EXPECT_EQ(read_file(path), delimited_content({"FILES,NEG,Q", "a.txt,5,0", "b.txt,0,2"}));
}

TEST(ResultsSave, ChoosesCommasOnlyForALowerCaseCsvEnding) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* header;
  };
  // The name has to end in exactly ".csv": another case, a further ending after it, or the bare
  // word without its dot all give tabs.
  const Case cases[] = {
      {"r.csv", "PATTERN,a.txt,b.txt"},
      {"r.CSV", "PATTERN\ta.txt\tb.txt"},
      {"r.Csv", "PATTERN\ta.txt\tb.txt"},
      {"r.txt", "PATTERN\ta.txt\tb.txt"},
      {"r.csv.txt", "PATTERN\ta.txt\tb.txt"},
      {"csv", "PATTERN\ta.txt\tb.txt"},
  };
  testing::SavedTable state = two_file_state("Counts");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    save_results_to(state, path, false);
    std::string content = read_file(path);
    // The cut is made at the first terminator, which leaves the byte-order mark at the front of
    // the line, so the expected header needs it too.
    std::string first_line = content.substr(0, content.find(kLineTerminator));
    EXPECT_EQ(first_line, std::string(kUtf8ByteOrderMark) + c.header);
  }
}

TEST(ResultsFileContent, QuotesOnlyFieldsThatNeedIt) {
  struct Case {
    const char* label;
    char separator;
    const char* written;
  };
  // A field is quoted when it holds the separator in use, a double quote, a carriage return or a
  // line feed, and inner quotes are doubled. The same "a,b" is therefore quoted among commas but
  // bare among tabs. Empty and space-padded fields stay as they are.
  const Case cases[] = {
      {"plain", ',', "plain"},
      {"a,b", ',', "\"a,b\""},
      {"say \"no\"", ',', "\"say \"\"no\"\"\""},
      {"two\nlines", ',', "\"two\nlines\""},
      {"cr\rhere", ',', "\"cr\rhere\""},
      {"a,b", '\t', "a,b"},
      {"a\tb", '\t', "\"a\tb\""},
      {"say \"no\"", '\t', "\"say \"\"no\"\"\""},
      {"two\nlines", '\t', "\"two\nlines\""},
      {"", ',', ""},
      {" padded ", ',', " padded "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    DisplayData data = display_data({{"f.txt", {{c.label, whole(1)}}}});
    std::string sep(1, c.separator);
    EXPECT_EQ(results_file_content(data, false, c.separator),
              delimited_content({"PATTERN" + sep + "f.txt", c.written + sep + "1"}));
  }
}

TEST(ResultsFileContent, QuotesFileNamesInBothOrientations) {
  // Transposing moves the file name from the heading row to the first column, so each place needs
  // its own check.
  DisplayData data = display_data({{"x,y.txt", {{"L", whole(3)}}}});
  EXPECT_EQ(results_file_content(data, false, ','), delimited_content({"PATTERN,\"x,y.txt\"", "L,3"}));
  EXPECT_EQ(results_file_content(data, true, ','), delimited_content({"FILES,L", "\"x,y.txt\",3"}));
}

// a.txt has a fraction, b.txt only whole numbers: the untransposed table
// widens a.txt's column alone, the transposed one every whole number.
TEST(ResultsFileContent, WidensWholeNumbersByColumnOrByTable) {
  DisplayData data = display_data({
      {"a.txt", {{"X", fraction(0.5)}, {"Y", whole(0)}}},
      {"b.txt", {{"X", whole(7)}, {"Y", whole(0)}}},
  });
  EXPECT_EQ(results_file_content(data, false, ','),
            delimited_content({"PATTERN,a.txt,b.txt", "X,0.5,7", "Y,0.0,0"}));
  EXPECT_EQ(results_file_content(data, true, ','),
            delimited_content({"FILES,X,Y", "a.txt,0.5,0.0", "b.txt,7.0,0.0"}));
}

TEST(ResultsFileContent, KeepsAllWholeTablesWhole) {
  // The zeros are there to show that a zero does not count as a fraction and widens nothing by
  // itself.
  DisplayData data = display_data({
      {"a.txt", {{"X", whole(12)}, {"Y", whole(0)}}},
      {"b.txt", {{"X", whole(0)}, {"Y", whole(4)}}},
  });
  EXPECT_EQ(results_file_content(data, false, '\t'),
            delimited_content({"PATTERN\ta.txt\tb.txt", "X\t12\t0", "Y\t0\t4"}));
  EXPECT_EQ(results_file_content(data, true, '\t'),
            delimited_content({"FILES\tX\tY", "a.txt\t12\t0", "b.txt\t0\t4"}));
}

// Labels follow their first appearance over all files; a file that lacks a
// label writes no match for it rather than shifting its other values.
TEST(ResultsFileContent, AlignsFilesWithDifferentLabels) {
  // b.txt lists Y before X, but a.txt has already introduced X, so X comes first in both layouts.
  // The Y that a.txt lacks is filled in as a whole 0: it stays "0" in a.txt's all-whole column and
  // becomes "0.0" once the table is transposed.
  DisplayData data = display_data({
      {"a.txt", {{"X", whole(1)}}},
      {"b.txt", {{"Y", fraction(2.5)}, {"X", fraction(0.25)}}},
  });
  EXPECT_EQ(results_file_content(data, false, ','),
            delimited_content({"PATTERN,a.txt,b.txt", "X,1,0.25", "Y,0,2.5"}));
  EXPECT_EQ(results_file_content(data, true, ','),
            delimited_content({"FILES,X,Y", "a.txt,1.0,0.0", "b.txt,0.25,2.5"}));
}

TEST(ResultsSaveRefusal, RefusesOnlyWithoutResults) {
  std::optional<UserMessage> refusal = results_save_refusal(SearchSnapshot());
  // Stops the test here if there is no refusal, since the lines below dereference the optional.
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->kind, UserMessage::Kind::error);
  EXPECT_EQ(refusal->title, "Error");
  EXPECT_EQ(refusal->text, "No results to save.");

  const testing::SavedTable two = two_file_state("Counts");
  EXPECT_FALSE(results_save_refusal(*testing::snapshot_of(two.labels, two.files)));
}

// The cell element at reference ("B2"), or "".
std::string cell_at(const std::string& sheet, const std::string& reference) {
  for (const std::string& cell : testing::cell_elements(sheet)) {
    if (testing::attribute(cell, "r") == reference) return cell;
  }
  return "";
}

// The number format code of a cell's style, or "" for General.
std::string number_format_of(const std::string& path, const std::string& cell) {
  // A cell's "s" is a zero-based index into the cellXfs list, whose entry names a number format
  // id. The search is narrowed to cellXfs first because a style sheet can hold xf elements in
  // other lists too. An id with no numFmt entry of its own is a built-in format, and id 0 is
  // General.
  const std::string style = testing::attribute(cell, "s");
  if (style.empty()) return "";
  const std::string styles = unzip_member(path, "xl/styles.xml");
  const std::string xf = testing::nth_element(testing::nth_element(styles, "cellXfs", 0), "xf", std::stoul(style));
  const std::string id = testing::attribute(xf, "numFmtId");
  for (const std::string& format : testing::all_elements(styles, "numFmt")) {
    if (testing::attribute(format, "numFmtId") == id) return testing::attribute(format, "formatCode");
  }
  return id == "0" ? "" : "builtin " + id;
}

TEST(ResultsWorkbook, HoldsTheTextFormsTableWithNumbersAsNumbers) {
  TempDir dir;
  const testing::SavedTable state = two_file_state("Ratio");
  struct Expected {
    const char* reference;
    const char* value;
    bool fraction;
  };
  struct Case {
    bool transpose;
    std::vector<std::string> texts;  // headings, then the first column
    std::vector<Expected> numbers;
  };
  // The widening rule of the text forms: by column, or over the whole table.
  const Case cases[] = {
      {false, {"PATTERN", "a.txt", "b.txt", "NEG", "Q"},
       {{"B2", "5", true}, {"C2", "0", false}, {"B3", "0", true}, {"C3", "0", false}}},
      {true, {"FILES", "NEG", "Q", "a.txt", "b.txt"},
       {{"B2", "5", true}, {"C2", "0", true}, {"B3", "0", true}, {"C3", "0", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transpose ? "transposed" : "untransposed");
    // Upper case too: the workbook test ignores case, as the concordance's does.
    const std::string path = dir.file("results.XLSX");
    UserMessage message = save_results_to(state, path, c.transpose);
    ASSERT_EQ(message.text, "Results saved to " + path);
    const std::string sheet = testing::sheet_xml(path);
    EXPECT_EQ(testing::cell_texts(sheet), c.texts);
    for (const Expected& number : c.numbers) {
      SCOPED_TRACE(number.reference);
      const std::string cell = cell_at(sheet, number.reference);
      // A cell without a "t" attribute is numeric, the format's default. A cell that is absent
      // would pass this check as well; the search for its value below is what catches that.
      EXPECT_EQ(testing::attribute(cell, "t"), "") << cell;
      EXPECT_NE(cell.find(std::string("<v>") + number.value + "</v>"), std::string::npos) << cell;
      // The stored value is a plain 5, and the decimal in 5.0 comes only from the number format,
      // so widening shows up in the style and not in the value.
      EXPECT_EQ(number_format_of(path, cell), number.fraction ? "0.0##########" : "");
    }
    // The table is three columns by three rows, headings included, so D1 and row 4 are the first
    // places beyond it.
    EXPECT_EQ(cell_at(sheet, "D1"), "") << "no column beyond the table";
    EXPECT_EQ(sheet.find(R"(<row r="4")"), std::string::npos) << "no row beyond the table";
  }
}

TEST(ResultsWorkbook, CarriesTheRoundedValueAndStylesHeadingsLikeTheConcordance) {
  TempDir dir;
  const testing::SavedTable state{{"007"}, {{"a.txt", 3, {{"007", 1}}}}, DisplayMode::ratio};
  const std::string path = dir.file("r.xlsx");
  ASSERT_EQ(save_results_to(state, path, false).kind, UserMessage::Kind::information);
  const std::string sheet = testing::sheet_xml(path);

  // 1,000 / 3 words shows as 333.333; a label of digits stays text.
  EXPECT_NE(cell_at(sheet, "B2").find("<v>333.333</v>"), std::string::npos) << sheet;
  // Finding "007" among the text elements proves it was not stored as a number, which would have
  // lost its leading zeros.
  EXPECT_EQ(testing::cell_texts(sheet), (std::vector<std::string>{"PATTERN", "a.txt", "007"}));
  EXPECT_EQ(testing::attribute(cell_at(sheet, "A2"), "s"), "");

  // The same style as the concordance's heading row.
  const std::string concordance = dir.file("c.xlsx");
  // The one line's content is irrelevant; the second workbook is needed only for its heading row.
  ASSERT_EQ(save_concordance_lines_to({1, [](std::size_t) { return ConcordanceLine{"a.txt", "", "x", ""}; }},
                                      concordance).kind,
            UserMessage::Kind::information);
  // Compares the xf entries and not the cells' style indexes, because each workbook numbers its
  // own list. A heading with no style makes stoul throw, which fails the test.
  const auto heading_xf = [](const std::string& workbook, const std::string& cell) {
    const std::string styles = unzip_member(workbook, "xl/styles.xml");
    return testing::nth_element(testing::nth_element(styles, "cellXfs", 0), "xf",
                                std::stoul(testing::attribute(cell, "s")));
  };
  for (const char* reference : {"A1", "B1"}) {
    EXPECT_EQ(heading_xf(path, cell_at(sheet, reference)),
              heading_xf(concordance, cell_at(testing::sheet_xml(concordance), "A1")));
  }
}

TEST(ResultsWorkbook, RefusesTextsAWorkbookCannotHoldAndKeepsTheOldFile) {
  TempDir dir;
  testing::SavedTable state = two_file_state("Counts");
  // U+0007 is a control character that XML 1.0 does not allow, and here it sits in a file name, so
  // headings have to be checked as well as labels.
  state.files.push_back({"a\x07.txt", 0, {{"NEG", 1}}});
  const std::string path = dir.file("r.xlsx");
  { std::ofstream(path, std::ios::binary) << "old"; }
  UserMessage message = save_results_to(state, path, false);
  EXPECT_EQ(message.text, "Failed to save results: \"a\x07.txt\" holds the character U+0007, which a workbook "
                          "cannot hold; save as text instead");
  // The old bytes survive, so the text must be refused before the target file is touched.
  EXPECT_EQ(read_file(path), "old");
}

// Root ignores permission bits, so the failures are made with paths that no
// one can create, and with things that are not files: a save never replaces
// a device or a folder. (A full disk: save_failure_test.cpp.)
TEST(ResultsSave, ReportsTheFailureItselfAndNeverSuccess) {
  TempDir dir;
  std::string not_a_directory = dir.file("plain-file");
  // The temporary stream closes at the end of the statement, leaving a regular file that the
  // second case then uses as if it were a directory.
  std::ofstream(not_a_directory) << "x";
  std::filesystem::create_directory(dir.file("folder.csv"));
  std::filesystem::create_directory(dir.file("folder.xlsx"));

  struct Case {
    std::string path;
    std::string reason;
  };
  // In turn: a missing parent directory, a parent that is a file, a device, and an existing folder
  // for each of the two writers. Each reason ends with the full path asked for.
  const Case cases[] = {
      {dir.file("missing/r.csv"), "No such file or directory: " + dir.file("missing/r.csv")},
      {not_a_directory + "/r.csv", "Not a directory: " + not_a_directory + "/r.csv"},
      {"/dev/full", "Not a regular file: /dev/full"},
      {dir.file("folder.csv"), "Is a directory: " + dir.file("folder.csv")},
      {dir.file("folder.xlsx"), "Is a directory: " + dir.file("folder.xlsx")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    UserMessage message = save_results_to(two_file_state("Counts"), c.path, false);
    EXPECT_EQ(message.kind, UserMessage::Kind::error);
    EXPECT_EQ(message.title, "Error");
    EXPECT_EQ(message.text, "Failed to save results: " + c.reason);
  }
  // A failed save must not create the missing parent directory along the way.
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

}  // namespace
}  // namespace quorvel
