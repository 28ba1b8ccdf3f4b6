// Saving the tables that follow from the counts: empty cells stay empty in
// every form, numbers keep their text form, and a workbook holds numbers as
// numbers and texts as texts.
#include <gtest/gtest.h>

#include <fstream>

#include "export/report_export.h"
#include "tests/export/export_test_support.h"

namespace quorvel {
namespace {

using testing::TempDir;

// Q's row puts a real zero beside an empty cell: whole(0) must come out as 0, std::monostate as
// nothing at all.
ReportTable sample_table() {
  ReportTable table;
  table.headings = {"LABEL", "Total", "Range", "DP"};
  table.rows.push_back({std::string("NEG, strong"), DisplayValue::whole(12), std::string("2 / 3"),
                        DisplayValue::fraction(0.25)});
  table.rows.push_back({std::string("Q"), DisplayValue::whole(0), std::string("0 / 3"), std::monostate{}});
  return table;
}

TEST(ReportExport, TextFormsKeepEmptyCellsEmptyAndQuoteOnlyWhereNeeded) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> lines;
  };
  // The label with a comma needs quotes between commas but stays bare between tabs. Q's line ends
  // in a separator, so the row still has four fields although the last one is empty.
  const Case cases[] = {
      {"table.csv", {"LABEL,Total,Range,DP", "\"NEG, strong\",12,2 / 3,0.25", "Q,0,0 / 3,"}},
      {"table.txt", {"LABEL\tTotal\tRange\tDP", "NEG, strong\t12\t2 / 3\t0.25", "Q\t0\t0 / 3\t"}},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    // The save returns a failure or nothing, so false here means that the file was written.
    ASSERT_FALSE(save_report_table(sample_table(), path)) << c.name;
    EXPECT_EQ(testing::read_file(path), testing::delimited_content(c.lines)) << c.name;
  }
}

TEST(ReportExport, WorkbookHoldsNumbersAsNumbersAndLeavesUndefinedCellsOut) {
  TempDir dir;
  const std::string path = dir.file("table.XLSX");
  ASSERT_FALSE(save_report_table(sample_table(), path));
  const std::string sheet = testing::sheet_xml(path);
  std::vector<std::string> numbers;
  for (const std::string& cell : testing::cell_elements(sheet)) {
    // A text cell carries a t attribute, a number cell does not. A blank cell written for Q's DP
    // would lack it too and would add an empty string to numbers.
    if (testing::attribute(cell, "t").empty()) numbers.push_back(testing::text_of(testing::nth_element(cell, "v", 0)));
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"12", "0.25", "0"}));
  const std::vector<std::string> texts = testing::cell_texts(sheet);
  EXPECT_EQ(texts, (std::vector<std::string>{"LABEL", "Total", "Range", "DP", "NEG, strong", "2 / 3", "Q", "0 / 3"}));
  // The empty DP cell of Q's row is not written at all: 4 headings, 4 + 3 cells.
  EXPECT_EQ(testing::cell_elements(sheet).size(), 11u);
}

TEST(ReportExport, TextFormsAreValidUtf8AndGuardOnlyTextCellsWhenAsked) {
  // A Latin-1 label, formula-like texts and a negative number (a log ratio).
  ReportTable table;
  // This heading starts with a minus, as the number -1.5 below does. With the guard on, the
  // heading gets an apostrophe because it is text, and the number stays as it is.
  table.headings = {"PATTERN", "-LOG"};
  // The lone byte E9 is not valid UTF-8, so both text forms replace it with U+FFFD, the bytes EF
  // BF BD, whatever the guard.
  table.rows.push_back({std::string("caf\xE9"), DisplayValue::fraction(-1.5)});
  table.rows.push_back({std::string("=SUM(A1)"), DisplayValue::whole(3)});
  table.rows.push_back({std::string("@x"), std::monostate{}});
  TempDir dir;
  struct Case {
    FormulaGuard guard;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {FormulaGuard::off, {"PATTERN,-LOG", "caf\xEF\xBF\xBD,-1.5", "=SUM(A1),3", "@x,"}},
      {FormulaGuard::apostrophe, {"PATTERN,'-LOG", "caf\xEF\xBF\xBD,-1.5", "'=SUM(A1),3", "'@x,"}},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("table.csv");
    ASSERT_FALSE(save_report_table(table, path, c.guard));
    EXPECT_EQ(testing::read_file(path), testing::delimited_content(c.lines));
  }
}

TEST(ReportExport, WorkbookNamesACharacterItCannotHoldAndKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.file("table.xlsx");
  // The unnamed stream closes at the end of this statement, so "old" is on disk before the first
  // save.
  std::ofstream(path) << "old";
  struct Case {
    const char* name;
    ReportTable table;
    std::string failure;
  };
  // The literal is split after \x01 because a hex escape takes every hex digit that follows:
  // "\x01B" would be the single character 1B. The second table has no rows, so its heading alone
  // must cause the failure.
  const std::vector<Case> cases = {
      {"a control character in a label", {{"PATTERN"}, {{std::string("A\x01" "B")}}},
       "\"A\x01" "B\" holds the character U+0001, which a workbook cannot hold; save as text instead"},
      {"a noncharacter in a heading", {{"PATTERN", "X\xEF\xBF\xBE"}, {}},
       "\"X\xEF\xBF\xBE\" holds the character U+FFFE, which a workbook cannot hold; save as text instead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Failure> failure = save_report_table(c.table, path);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description, c.failure);
    EXPECT_EQ(testing::read_file(path), "old");
  }
}

TEST(ReportExport, SaveIntoAMissingFolderFails) {
  TempDir dir;
  const std::string missing_folder = dir.file("no-such-folder/table.csv");
  // The failure must come back as a value; an exception would fail the test.
  EXPECT_TRUE(save_report_table(sample_table(), missing_folder));
}

}  // namespace
}  // namespace quorvel
