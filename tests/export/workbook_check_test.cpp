// The read-back check that stands between a written workbook and its
// target, on zip files made here by hand, and the texts that go into a
// workbook, which must all be valid UTF-8 whatever bytes a file name holds.
#include "export/workbook_check.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/base/text.h"
#include "export_test_support.h"

namespace quorvel {
namespace {

using testing::all_elements;
using testing::cell_texts;
using testing::save_concordance_lines_to;
using testing::save_results_to;
using testing::sheet_xml;
using testing::TempDir;

// Appends the low width bytes of value, least significant first: 0x04034b50 with width 4 becomes
// 50 4B 03 04. Higher bytes are dropped without notice, so a length or count written with width 2
// must stay below 65536. A width above 4 would shift a 32-bit value by 32 or more, which is
// undefined.
void put_little_endian(std::string& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A zip of stored (uncompressed) members, in the layout the check reads.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& members) {
  // The two strings grow side by side: zip takes each local header with its name and content,
  // directory the matching central entry, which can only join the archive after the last member.
  std::string zip;
  std::string directory;
  for (const auto& [name, content] : members) {
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
    // Stored members hold their content unchanged, so one size fills both the compressed and the
    // uncompressed field, here and in the directory entry.
    const auto size = static_cast<std::uint32_t>(content.size());
    // Must be read before the local header is appended, so that it points at the header's
    // signature. The first member gets 0; after a 15-byte name with 29 bytes of content the next
    // gets 30 + 15 + 29 = 74.
    const auto offset = static_cast<std::uint32_t>(zip.size());
    put_little_endian(zip, 0x04034b50, 4);
    put_little_endian(zip, 20, 2);  // version needed
    put_little_endian(zip, 0, 2);   // flags
    put_little_endian(zip, 0, 2);   // stored
    put_little_endian(zip, 0, 4);   // time and date
    put_little_endian(zip, crc, 4);
    put_little_endian(zip, size, 4);
    put_little_endian(zip, size, 4);
    put_little_endian(zip, static_cast<std::uint32_t>(name.size()), 2);
    put_little_endian(zip, 0, 2);  // extra
    zip += name;
    zip += content;

    put_little_endian(directory, 0x02014b50, 4);
    put_little_endian(directory, 20, 2);  // made by
    put_little_endian(directory, 20, 2);  // needed
    put_little_endian(directory, 0, 2);
    put_little_endian(directory, 0, 2);
    put_little_endian(directory, 0, 4);
    put_little_endian(directory, crc, 4);
    put_little_endian(directory, size, 4);
    put_little_endian(directory, size, 4);
    put_little_endian(directory, static_cast<std::uint32_t>(name.size()), 2);
    put_little_endian(directory, 0, 2);  // extra
    put_little_endian(directory, 0, 2);  // comment
    put_little_endian(directory, 0, 2);  // disk
    put_little_endian(directory, 0, 2);  // internal attributes
    put_little_endian(directory, 0, 4);  // external attributes
    put_little_endian(directory, offset, 4);
    directory += name;
  }
  // Read before the directory is appended, for the same reason: the end record has to give the
  // place where the first central entry starts.
  const auto directory_offset = static_cast<std::uint32_t>(zip.size());
  zip += directory;
  put_little_endian(zip, 0x06054b50, 4);
  put_little_endian(zip, 0, 4);  // disks
  // The entry count appears twice, for this disk and for the whole archive; with a single disk the
  // two are equal.
  put_little_endian(zip, static_cast<std::uint32_t>(members.size()), 2);
  put_little_endian(zip, static_cast<std::uint32_t>(members.size()), 2);
  put_little_endian(zip, static_cast<std::uint32_t>(directory.size()), 4);
  put_little_endian(zip, directory_offset, 4);
  put_little_endian(zip, 0, 2);  // comment
  return zip;
}

const std::string kSheet = "xl/worksheets/sheet1.xml";
const std::string kWorkbook = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook><sheets/></workbook>";

std::string sheet_of(const std::string& rows) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet><sheetData>" + rows +
         "</sheetData></worksheet>";
}

TEST(WorkbookCheck, RefusesXmlThatIsNotWellFormed) {
  // The first row holds a valid two-byte UTF-8 character, so the sound case also shows that
  // non-ASCII text passes; the second is self-closing and still counts as a row.
  const std::string two_rows = "<row r=\"1\"><c t=\"inlineStr\"><is><t>caf\xC3\xA9</t></is></c></row><row r=\"2\"/>";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> members;
    std::size_t rows;
    std::string damage;  // a part of what the check says; empty: sound
  };
  // E9 opens a three-byte UTF-8 sequence, but a full stop follows it, hence the invalid token. The
  // cut at 120 bytes falls just after the "</" that closes the first cell's text. The last case
  // expects 0 rows, so only the absence of the sheet can be reported.
  const std::vector<Case> cases = {
      {"sound", {{"xl/workbook.xml", kWorkbook}, {kSheet, sheet_of(two_rows)}}, 2, ""},
      {"a member that is no XML is not parsed",
       {{"xl/media/image1.png", std::string("\x89PNG\r\n\x1A\n\xFF\xFE<", 11)}, {kSheet, sheet_of(two_rows)}}, 2, ""},
      {"a Latin-1 byte in a cell",
       {{kSheet, sheet_of("<row r=\"1\"><c t=\"inlineStr\"><is><t>lat\xE9.txt</t></is></c></row>")}}, 1,
       kSheet + " is not well-formed XML (not well-formed (invalid token) at line 2)"},
      {"a sheet cut short", {{kSheet, sheet_of(two_rows).substr(0, 120)}}, 2, kSheet + " is not well-formed XML"},
      {"tags that do not nest",
       {{"xl/workbook.xml", "<workbook><sheets></workbook>"}, {kSheet, sheet_of(two_rows)}}, 2,
       "xl/workbook.xml is not well-formed XML (mismatched tag at line 1)"},
      {"relationships are XML too", {{"_rels/.rels", "<Relationships"}, {kSheet, sheet_of(two_rows)}}, 2,
       "_rels/.rels is not well-formed XML"},
      {"a row short", {{kSheet, sheet_of(two_rows)}}, 3, "the sheet holds 2 of 3 rows"},
      {"no sheet", {{"xl/workbook.xml", kWorkbook}}, 0, "no " + kSheet},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("book.xlsx");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the check opens it. Each case overwrites the one before.
    std::ofstream(path, std::ios::binary) << stored_zip(c.members);
    const std::string damage = workbook_damage(path, kSheet, c.rows);
    // A sound book needs the exact comparison: searching for an empty string succeeds in any text
    // and would let every damage through.
    if (c.damage.empty()) {
      EXPECT_EQ(damage, "");
    } else {
      EXPECT_NE(damage.find(c.damage), std::string::npos) << damage;
    }
  }
}

// Batch keeps file names as bytes; a Latin-1 name once went raw into the
// sheet, and spreadsheets then dropped the column and every data row.
TEST(WorkbookText, ANameThatIsNotUtf8KeepsEveryRow) {
  const std::string latin1 = "lat\xE9.txt";
  // Only the bad byte is replaced; the full stop and the rest of the name after it must survive.
  const std::string shown = "lat\xEF\xBF\xBD.txt";  // U+FFFD for the byte E9
  TempDir dir;

  const testing::SavedTable state{
      {"NEG", "Q"}, {{"a.txt", 10, {{"NEG", 1}, {"Q", 0}}}, {latin1, 20, {{"NEG", 2}, {"Q", 3}}}}, DisplayMode::counts};
  // The odd name is a column heading in one orientation and a row heading in the other, so both
  // are saved and the name is looked for among all cells.
  for (const bool transpose : {false, true}) {
    SCOPED_TRACE(transpose ? "files as rows" : "labels as rows");
    const std::string path = dir.file("table.xlsx");
    ASSERT_EQ(save_results_to(state, path, transpose).text, "Results saved to " + path);
    const std::string sheet = sheet_xml(path);
    EXPECT_EQ(find_invalid_utf8(sheet), std::nullopt);
    // Two labels and two files give one heading row and two data rows either way round.
    EXPECT_EQ(all_elements(sheet, "row").size(), 3u);
    const std::vector<std::string> texts = cell_texts(sheet);
    EXPECT_NE(std::find(texts.begin(), texts.end(), shown), texts.end());
  }

  const std::string lines_path = dir.file("lines.xlsx");
  // The callback makes each line from its index and holds latin1 by reference, so latin1 has to
  // outlive lines.
  const ConcordanceLines lines{3, [&](std::size_t i) {
                                 return ConcordanceLine{i == 1 ? latin1 : "a.txt", "left ", "not", " right"};
                               }};
  ASSERT_EQ(save_concordance_lines_to(lines, lines_path).text, "Concordance saved to " + lines_path);
  const std::string sheet = sheet_xml(lines_path);
  EXPECT_EQ(find_invalid_utf8(sheet), std::nullopt);
  // One heading row and three lines; a line lost to the bad name would show here.
  EXPECT_EQ(all_elements(sheet, "row").size(), 4u);
  EXPECT_EQ(cell_texts(sheet)[8], shown);  // the second line's FILE, after 4 headings and 4 cells
}

}  // namespace
}  // namespace quorvel
