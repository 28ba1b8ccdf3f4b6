// The guide's worked example of a precision: the table it shows for five
// lines judged correct, two wrong and one unsure of 126 matches is the table
// the Precision tab makes of them, so a changed rounding, heading or figure
// shows here. The figures themselves are worked out by hand in the guide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model/precision.h"
#include "tests/docs/guide_tables.h"

namespace quorvel {
namespace {

using testing::guide_lines;
using testing::tables_with_heading;
using testing::TableRow;

TEST(GuidePrecision, TheWorkedExampleIsThePrecisionTabsTable) {
  PrecisionRow row{"NEGATION", "", 126, {}};
  row.tally.correct = 5;
  row.tally.wrong = 2;
  row.tally.unsure = 1;
  const ReportTable table = precision_table({row}, PrecisionBreakdown::label);
  std::string heading = "|";
  for (const std::string& column : table.headings) heading += " " + column + " |";
  const std::vector<std::vector<TableRow>> tables = tables_with_heading(guide_lines(), heading);
  ASSERT_EQ(tables.size(), 1u) << "no table headed " << heading;
  ASSERT_EQ(tables[0].size(), 1u);
  std::vector<std::string> made;
  for (const ReportCell& cell : table.rows[0]) made.push_back(cell_text(cell));
  EXPECT_EQ(tables[0][0].cells, made) << "guide.md line " << tables[0][0].line;
}

}  // namespace
}  // namespace quorvel
