/*
 * Checks how a metadata table of files and attributes is parsed and how a set of files is then
 * split into groups. Most parser cases pass the text and separator straight to the parser, while
 * one test goes through a real file, so that the separator has to be worked out as well. The
 * grouping tests join a parsed table to a map from file name to path, or use the paths alone.
 * Failures are compared by their exact message in most places, so rewording one, or changing how
 * lines are counted, breaks these tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/model/file_metadata.h"
#include "tests/foundation/temp_dir.h"

namespace quorvel {
namespace {

using Rows = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Copies the rows in the container's own iteration order, so comparing the result with a literal
// checks the order of rows as well as their content.
Rows rows_of(const FileMetadata& metadata) {
  return Rows(metadata.attributes_by_file.begin(), metadata.attributes_by_file.end());
}

TEST(FileMetadata, ReadsGoodTables) {
  struct Case {
    const char* name;
    std::string text;
    // Handed to the parser as given; the choice of separator has its own test further down.
    FieldSeparator separator;
    // The heading as spelled in the table: the column is found in any case, but "FILE" must come
    // back as "FILE".
    std::string file_column;
    // Headings without the file column, in table order. For "l1,FILE" that leaves just "l1".
    std::vector<std::string> attributes;
    // Each file name with its values, lined up with the attributes above. An empty field stays as
    // an empty string, so "a.txt,,1990s" gives {"", "1990s"} and the positions still match.
    Rows rows;
  };
  const Case cases[] = {
      {"plain CSV", "file,l1,decade\na.txt,German,1990s\nb.txt,French,2000s\n", FieldSeparator::comma, "file",
       {"l1", "decade"}, {{"a.txt", {"German", "1990s"}}, {"b.txt", {"French", "2000s"}}}},
      {"file column found by name in any case and place", "l1,FILE\nGerman,a.txt\n", FieldSeparator::comma, "FILE",
       {"l1"}, {{"a.txt", {"German"}}}},
      {"first column without a file heading", "text,l1\na.txt,German\n", FieldSeparator::comma, "text", {"l1"},
       {{"a.txt", {"German"}}}},
      {"byte-order mark, CR LF, no final line break", "\xEF\xBB\xBF" "file,l1\r\na.txt,German", FieldSeparator::comma,
       "file", {"l1"}, {{"a.txt", {"German"}}}},
      {"RFC 4180 quoting", "file,note\n\"a, b.txt\",\"said \"\"hi\"\"\nthen left\"\nc.txt,\"\"\n",
       FieldSeparator::comma, "file", {"note"},
       {{"a, b.txt", {"said \"hi\"\nthen left"}}, {"c.txt", {""}}}},
      {"blank lines and empty fields", "file,l1,decade\n\na.txt,,1990s\n\n", FieldSeparator::comma, "file",
       {"l1", "decade"}, {{"a.txt", {"", "1990s"}}}},
      {"tabs, commas inside fields", "file\tplace\na.txt\tBern, CH\n", FieldSeparator::tab, "file", {"place"},
       {{"a.txt", {"Bern, CH"}}}},
      {"UTF-8 values", "file,l1\nü.txt,Türkçe\n", FieldSeparator::comma, "file", {"l1"},
       {{"ü.txt", {"Türkçe"}}}},
      {"heading only", "file,l1\n", FieldSeparator::comma, "file", {"l1"}, {}},
      {"semicolons, commas inside values", "file;l1\na.txt;\"Bern; CH\"\nb.txt;1,5\n", FieldSeparator::semicolon,
       "file", {"l1"}, {{"a.txt", {"Bern; CH"}}, {"b.txt", {"1,5"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto metadata = parse_file_metadata(c.text, c.separator);
    // A failed parse has no value to read, so the test must stop here. ASSERT returns from the
    // whole test, which means the cases after a failing one do not run.
    ASSERT_TRUE(metadata) << metadata.failure();
    EXPECT_EQ(metadata.value().file_column, c.file_column);
    EXPECT_EQ(metadata.value().attribute_names, c.attributes);
    EXPECT_EQ(rows_of(metadata.value()), c.rows);
  }
}

TEST(FileMetadata, RefusesBadTablesNamingTheLine) {
  struct Case {
    const char* name;
    // A std::string, not a C string, because two cases contain a NUL. They pass their length
    // explicitly (22 and 25 bytes); without it the text would end at the NUL and the case would
    // test something else. Changing such a literal means counting again.
    std::string text;
    std::string failure;
  };
  const Case cases[] = {
      {"empty", "", "Line 1: the table is empty; it needs a heading row."},
      {"only blank lines", "\n\r\n", "Line 1: the table is empty; it needs a heading row."},
      {"empty heading", "file,,decade\n", "Line 1: column 2 has no heading."},
      {"repeated heading", "file,l1,l1\n", "Line 1: the heading \"l1\" appears twice."},
      {"no attribute column", "file\na.txt\n",
       "Line 1: there is no column besides the file column \"file\", so no attribute to group by."},
      {"too few fields", "file,l1,decade\na.txt,German,1990s\nb.txt,French\n",
       "Line 3: 2 fields, but the heading has 3."},
      {"too many fields", "file,l1\na.txt,German,1990s\n", "Line 2: 3 fields, but the heading has 2."},
      {"no file name", "file,l1\n,German\n", "Line 2: no file name in the column \"file\"."},
      {"file named twice", "file,l1\na.txt,German\nb.txt,French\na.txt,Polish\n",
       "Line 4: a.txt already has a row, on line 2."},
      // The quote opens on line 2 and is still open at the end, line 4.
      {"quote not closed", "file,l1\na.txt,\"German\nb.txt,French\nc.txt,Polish\n",
       "Line 2: a quoted field is not closed."},
      {"text after a closing quote", "file,l1\na.txt,\"German\"y\n",
       "Line 2: text follows the closing quote of a field."},
      // A quoted line break puts the next row on line 4, as an editor shows it.
      {"lines counted past a quoted line break", "file,l1\na.txt,\"two\nlines\"\nb.txt\n",
       "Line 4: 1 fields, but the heading has 2."},
      {"not UTF-8", "file,l1\na.txt,German\nb.txt,Fran\xE7" "ais\n", "Line 3: the text is not UTF-8."},
      // Each would silently make a group of its own beside "German".
      {"a quote inside a value", "file,l1\na.txt,German\nb.txt,Ger\"man\n",
       "Line 3: a field holds a quote but does not start with one; enclose the field in quotes and write the quote "
       "twice (\"\"), or remove it."},
      {"a NUL inside a value", std::string("file,l1\na.txt,Ger\0man\n", 22), "Line 2: a field holds a NUL character."},
      {"a NUL inside a quoted value", std::string("file,l1\n\na.txt,\"Ger\0man\"\n", 25),
       "Line 3: a field holds a NUL character."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto metadata = parse_file_metadata(c.text, FieldSeparator::comma);
    ASSERT_FALSE(metadata);
    EXPECT_EQ(metadata.failure(), c.failure);
  }
}

// The extensions .tsv and .tab, in any case, settle on tab even if the heading has semicolons.
// With .csv a tab in the heading is ignored, leaving comma or semicolon; other names let the
// heading choose among all three. Rows below the heading do not count, and a heading with both a
// comma and a semicolon reads as comma here.
TEST(FileMetadata, SeparatorByExtensionThenByHeading) {
  struct Case {
    const char* file_name;
    const char* text;
    FieldSeparator expected;
  };
  const Case cases[] = {
      {"/m/meta.tsv", "file,l1\n", FieldSeparator::tab},
      {"/m/META.TAB", "file,l1\n", FieldSeparator::tab},
      {"/m/meta.csv", "file\tl1\n", FieldSeparator::comma},
      {"/m/meta.txt", "file\tl1\na.txt,b\tc\n", FieldSeparator::tab},
      {"/m/meta.txt", "file,l1\na.txt\tb,c\n", FieldSeparator::comma},
      {"/m/meta", "", FieldSeparator::comma},
      {"/m/meta.csv", "file;l1\na.txt;b,c\n", FieldSeparator::semicolon},
      {"/m/meta.txt", "file;l1\n", FieldSeparator::semicolon},
      {"/m/meta.tsv", "file;l1\n", FieldSeparator::tab},
      {"/m/meta.csv", "file,l1;x\n", FieldSeparator::comma},
      {"/m/meta.txt", "file\tl1;x\n", FieldSeparator::tab},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field_separator_for(c.file_name, c.text), c.expected) << c.file_name << " " << c.text;
  }
}

TEST(FileMetadata, FindsARepeatAmongTwoHundredThousandHeadings) {
  // Compared pair by pair, 200,000 headings took 25 s; the repeat sits at
  // the very end so that every heading before it is looked at.
  std::string heading = "file";
  // Starts at 1 because "file" is already the first heading: c1 to c199999 bring the total to
  // 200,000.
  for (int i = 1; i < 200'000; ++i) heading += ",c" + std::to_string(i);
  // The row needs as many fields as the heading: 199,999 commas after a.txt make 200,000 fields,
  // with every attribute empty.
  const auto metadata = parse_file_metadata(heading + "\na.txt" + std::string(199'999, ',') + "\n",
                                            FieldSeparator::comma);
  ASSERT_TRUE(metadata) << metadata.failure();
  EXPECT_EQ(metadata.value().attribute_names.size(), 199'999u);
  const auto repeated = parse_file_metadata(heading + ",c17\n", FieldSeparator::comma);
  ASSERT_FALSE(repeated);
  EXPECT_EQ(repeated.failure(), "Line 1: the heading \"c17\" appears twice.");
}

TEST(FileMetadata, ReadsAFileAndReportsAMissingOne) {
  // A folder of its own: runs at once (ctest -j, two build trees) never
  // share one.
  const testing::TempDir dir;
  const std::filesystem::path& folder = dir.path();
  // The name ends in .txt, so the tab has to be found in the heading. The comma in "German, Swiss"
  // must stay part of the value.
  const std::string path = dir.write("learners.txt", "file\tl1\na.txt\tGerman, Swiss\n");

  const auto metadata = read_file_metadata(path);
  ASSERT_TRUE(metadata) << metadata.failure();
  EXPECT_EQ(rows_of(metadata.value()), (Rows{{"a.txt", {"German, Swiss"}}}));

  const auto missing = read_file_metadata((folder / "missing.csv").string());
  ASSERT_FALSE(missing);
  // Looks for the file name alone, leaving the rest of the message free to change.
  EXPECT_NE(missing.failure().find("missing.csv"), std::string::npos) << missing.failure();
}

// Builds the map the grouping functions take, from bare file name to full path. Two paths with the
// same file name would share one key, so the tests use distinct names even across folders.
OrderedMap<std::string, std::string> selection(const std::vector<std::string>& paths) {
  OrderedMap<std::string, std::string> files;
  for (const std::string& path : paths) files.assign(std::filesystem::path(path).filename().string(), path);
  return files;
}

using Groups = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Keeps the order of the groups and of the files inside them, so an equality check covers both.
Groups groups_of(const FileGrouping& grouping) {
  Groups groups;
  for (const FileGroup& group : grouping.groups) groups.emplace_back(group.name, group.file_names);
  return groups;
}

TEST(FileGrouping, GroupsByAttributeInCorpusOrder) {
  // The table lists files in another order than the corpus, names one file
  // that is not selected, misses one that is, and leaves one l1 empty.
  const auto metadata = parse_file_metadata(
      "file,l1,decade\n"
      "d.txt,French,1990s\n"
      "a.txt,German,2000s\n"
      "gone.txt,German,1990s\n"
      "e.txt,,1990s\n"
      "b.txt,French,2000s\n"
      "c.txt,German,1990s\n",
      FieldSeparator::comma);
  ASSERT_TRUE(metadata) << metadata.failure();
  const auto files = selection({"/c/a.txt", "/c/b.txt", "/c/x.txt", "/c/c.txt", "/c/d.txt", "/c/e.txt"});

  // Groups appear as the selected files first reach them: a.txt opens German and b.txt opens
  // French, although the table lists French first. The row for gone.txt is counted as unmatched,
  // x.txt has no row, and e.txt has a row but an empty l1, so it joins no group.
  const auto by_l1 = group_files_by_attribute(metadata.value(), files, "l1");
  ASSERT_TRUE(by_l1) << by_l1.failure();
  EXPECT_EQ(groups_of(by_l1.value()),
            (Groups{{"German", {"a.txt", "c.txt"}}, {"French", {"b.txt", "d.txt"}}}));
  EXPECT_EQ(by_l1.value().rows_without_selected_file, 1u);
  EXPECT_EQ(by_l1.value().files_without_row, std::vector<std::string>{"x.txt"});
  EXPECT_EQ(by_l1.value().files_without_value, std::vector<std::string>{"e.txt"});

  // The same table grouped by another column: e.txt does have a decade, so it is now grouped.
  // 2000s comes before 1990s because a.txt is the first file, which shows that the names are not
  // sorted.
  const auto by_decade = group_files_by_attribute(metadata.value(), files, "decade");
  ASSERT_TRUE(by_decade) << by_decade.failure();
  EXPECT_EQ(groups_of(by_decade.value()),
            (Groups{{"2000s", {"a.txt", "b.txt"}}, {"1990s", {"c.txt", "d.txt", "e.txt"}}}));
  EXPECT_TRUE(by_decade.value().files_without_value.empty());

  // "file" is a heading of the table, but it names the files and is not an attribute, so grouping
  // by it is refused like an unknown column.
  const auto unknown = group_files_by_attribute(metadata.value(), files, "file");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.failure(), "The metadata table has no column \"file\".");
}

// Needs no table. A bare name and a file directly under the root both lack a folder name and share
// the group with the empty name.
TEST(FileGrouping, GroupsByLastFolder) {
  const auto grouping = group_files_by_folder(
      selection({"/corpus/native/a.txt", "/corpus/learners/b.txt", "/other/native/c.txt", "d.txt", "/e.txt"}));
  // Folders of the same name in different places make one group: the
  // headings show only the last component too.
  EXPECT_EQ(groups_of(grouping),
            (Groups{{"native", {"a.txt", "c.txt"}}, {"learners", {"b.txt"}}, {"", {"d.txt", "e.txt"}}}));
  // With no table involved, there are no rows to be left over and no files to be missing from it.
  EXPECT_EQ(grouping.rows_without_selected_file, 0u);
  EXPECT_TRUE(grouping.files_without_row.empty());
}

}  // namespace
}  // namespace quorvel
