// File metadata: a table that gives each corpus file attributes (first
// language, decade, genre...), and the groups of the selected files by one
// attribute or by their folders.
//
// The table is UTF-8 text, with or without a byte-order mark, comma-, tab-
// or semicolon-separated, with a heading row:
//
//   file,l1,decade
//   essay-01.txt,German,1990s
//   "essay, draft.txt",French,2000s
//
// - Separator: a name ending in .tsv or .tab means tabs. Otherwise a heading
//   row with a semicolon but neither a comma nor a tab means semicolons (a
//   spreadsheet's "CSV" where the decimal mark is a comma); else a name ending
//   in .csv means commas, and any other name goes by the heading row,
//   tab-separated if it holds a tab and comma-separated otherwise.
// - Quoting follows RFC 4180 with any separator: a field in double quotes
//   may hold separators and line breaks, and "" stands for one quote; a quote
//   anywhere else in a field is refused, as is a NUL. Lines may end in LF,
//   CR LF or CR. Blank lines are skipped.
// - The file column is the one headed "file" (any case), or else the first
//   column. It holds file names, the last component of a path, as the
//   statistics table's headings do. Every other column is an attribute.
// - Fields are taken as written: no spaces are trimmed.
//
// Plain functions of their arguments; safe for concurrent use by multiple
// threads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/failure.h"
#include "core/base/ordered_map.h"

namespace quorvel {

enum class FieldSeparator { comma, tab, semicolon };

struct FileMetadata {
  std::string file_column;                   // the heading of the file column
  std::vector<std::string> attribute_names;  // the other headings, in order
  // File name -> its attribute values, in the order of attribute_names; rows
  // in the order of the table.
  OrderedMap<std::string, std::vector<std::string>> attributes_by_file;
};

// The separator for a table called file_name (a path will do) whose text is
// text, by the rule above.
FieldSeparator field_separator_for(std::string_view file_name, std::string_view text);

// Parses the text of a metadata table. The failure names the line, counted
// from 1 ("Line 4: 2 fields, but the heading has 3."): an empty table, an
// empty or repeated heading, a heading with no attribute column, a quote
// left open or followed by other text, a quote inside a field that does not
// start with one, a NUL, a row with the wrong number of
// fields, a row with no file name, a file named by two rows, text that is
// not UTF-8.
Result<FileMetadata> parse_file_metadata(std::string_view text, FieldSeparator separator);

// Reads and parses the metadata table at path, the separator chosen by
// field_separator_for.
Result<FileMetadata> read_file_metadata(const std::string& path);

struct FileGroup {
  std::string name;                     // the attribute value or folder name
  std::vector<std::string> file_names;  // in corpus order
};

struct FileGrouping {
  // Groups in the order their first file appears in the corpus.
  std::vector<FileGroup> groups;
  // Rows of the table whose file is not among the selected files.
  std::size_t rows_without_selected_file = 0;
  // Selected files the table has no row for, in corpus order.
  std::vector<std::string> files_without_row;
  // Selected files whose row leaves the grouping column empty; they belong to
  // no group.
  std::vector<std::string> files_without_value;
};

// Groups the selected files (file name -> path, in corpus order) by the
// attribute named attribute (exactly as in the heading). Fails only when the
// table has no such attribute.
Result<FileGrouping> group_files_by_attribute(const FileMetadata& metadata,
                                              const OrderedMap<std::string, std::string>& selected_files,
                                              std::string_view attribute);

// Groups the selected files by the last folder component of their paths
// ("/corpus/learners/a.txt" is in "learners"). A path with no folder is in
// the group with the empty name.
FileGrouping group_files_by_folder(const OrderedMap<std::string, std::string>& selected_files);

}  // namespace quorvel
