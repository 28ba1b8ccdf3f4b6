/*
 * Reads a table of file attributes from delimited text and sorts the selected files into groups,
 * by one of its columns or by folder. read_file_metadata loads the text, guesses the separator and
 * passes both to parse_file_metadata, which has RecordReader split everything into records before
 * it checks the heading and then each row. The first problem ends the parse with a failure that
 * names its line. The grouping functions rely on the parser's guarantee that each file's values
 * line up with attribute_names.
 */
#include "core/model/file_metadata.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "core/io/file_io.h"
#include "core/search/pattern_file.h"
#include "core/base/text.h"

namespace quorvel {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

Failure failure_on_line(std::size_t line, const std::string& what) {
  return Failure{"Line " + std::to_string(line) + ": " + what};
}

// Folds only the ASCII letters A to Z, which is enough for the endings and the heading it is
// compared with, and does not depend on the locale.
bool ends_with_ignoring_case(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()),
                    [](char a, char b) {
                      const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
                      return lower(a) == lower(b);
                    });
}

bool equals_ignoring_case(std::string_view text, std::string_view other) {
  return text.size() == other.size() && ends_with_ignoring_case(text, other);
}

// Line number (from 1) of the byte at offset; CR LF is one line break.
std::size_t line_of_offset(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    // The CR of a CR LF is passed over and its LF is counted, so the numbers agree with those
    // RecordReader gives.
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
  }
  return line;
}

struct Record {
  std::size_t line;  // where the record starts
  std::vector<std::string> fields;
};

// Splits text into records by RFC 4180, skipping blank lines. Lines are
// counted as the user's editor counts them, so a quoted line break moves the
// following records' numbers on.
class RecordReader {
 public:
  RecordReader(std::string_view text, char separator) : text_(text), separator_(separator) {}

  Result<std::vector<Record>> read_all() {
    std::vector<Record> records;
    while (pos_ < text_.size()) {
      // Only a line with no characters at all is skipped; a line of spaces becomes a record with
      // one field.
      if (at_line_break()) {
        skip_line_break();
        continue;
      }
      // The line number is taken before the fields are read, because a line break inside quotes
      // moves line_ on.
      Record record{line_, {}};
      for (;;) {
        auto field = read_field();
        if (!field) return Failure{field.failure()};
        record.fields.push_back(std::move(field.value()));
        // After a separator another field is always read, even at the end of the text, so "a,"
        // gives two fields, the second one empty.
        if (pos_ < text_.size() && text_[pos_] == separator_) {
          ++pos_;
          continue;
        }
        // read_field stops at a separator, a line break or the end, so only the last two remain
        // here. At the end of the text this call does nothing.
        skip_line_break();
        break;
      }
      records.push_back(std::move(record));
    }
    return records;
  }

 private:
  // Reads text_[pos_] without a bounds test; callers check first that pos_ is inside the text.
  bool at_line_break() const { return text_[pos_] == '\n' || text_[pos_] == '\r'; }

  // Steps over one LF, CR LF or CR, if there is one.
  void skip_line_break() {
    if (pos_ >= text_.size()) return;
    // Steps over the CR so that the pair moves line_ on once, not twice.
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
  }

  // Reads one field from pos_ and leaves pos_ on the separator, line break or end of text that
  // follows it. Spaces are kept as part of the field.
  Result<std::string> read_field() {
    std::string field;
    if (pos_ < text_.size() && text_[pos_] == '"') {
      // An unclosed quote swallows the rest of the text, so the failure names the line where the
      // quote opened rather than the last line.
      const std::size_t opened_on = line_;
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size()) return failure_on_line(opened_on, "a quoted field is not closed.");
        const char c = text_[pos_];
        if (c == '"') {
          // Two quotes in a row stand for one: "a ""b""" is read as a "b".
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
            field += '"';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        if (c == '\0') return failure_on_line(line_, "a field holds a NUL character.");
        if (c == '\r' || c == '\n') {
          // The line break goes into the field as it was written, a CR LF as both characters,
          // while skip_line_break keeps line_ right.
          const std::size_t start = pos_;
          skip_line_break();
          field.append(text_.substr(start, pos_ - start));
          continue;
        }
        field += c;
        ++pos_;
      }
      if (pos_ < text_.size() && text_[pos_] != separator_ && !at_line_break()) {
        return failure_on_line(line_, "text follows the closing quote of a field.");
      }
      return field;
    }
    // Only a quote in the very first position opens a quoted field, so a space before the quote
    // also ends in the failure below.
    while (pos_ < text_.size() && text_[pos_] != separator_ && !at_line_break()) {
      // Read on, either would put the file in a group of its own that looks
      // like the one meant ("German" and "Ger"man") without a word.
      if (text_[pos_] == '"') {
        return failure_on_line(line_, "a field holds a quote but does not start with one; enclose the field in "
                                      "quotes and write the quote twice (\"\"), or remove it.");
      }
      if (text_[pos_] == '\0') return failure_on_line(line_, "a field holds a NUL character.");
      field += text_[pos_++];
    }
    return field;
  }

  // A view, so the caller's text must outlive the reader; the records hold their own copies.
  std::string_view text_;
  char separator_;
  std::size_t pos_ = 0;
  // Moved on only by skip_line_break, so every line break, quoted or not, has to go through it.
  std::size_t line_ = 1;
};

std::string quoted(std::string_view text) {
  std::string result(1, '"');
  result.append(text);
  result += '"';
  return result;
}

}  // namespace

FieldSeparator field_separator_for(std::string_view file_name, std::string_view text) {
  // These two endings decide without a look at the text.
  if (ends_with_ignoring_case(file_name, ".tsv") || ends_with_ignoring_case(file_name, ".tab")) {
    return FieldSeparator::tab;
  }
  // Only the heading row is examined, so commas in later rows, such as decimal marks, do not
  // affect the choice. Text without a line break is all heading.
  const std::string_view heading = text.substr(0, text.find_first_of("\r\n"));
  const auto holds = [&heading](char c) { return heading.find(c) != std::string_view::npos; };
  // Spreadsheets set to a language whose decimal mark is a comma save "CSV"
  // with semicolons.
  if (!holds(',') && !holds('\t') && holds(';')) return FieldSeparator::semicolon;
  // Comes after the semicolon test, so "file;genre" in a .csv file is split at semicolons, but
  // before the tab test, so a .csv file whose heading holds only tabs is still split at commas.
  if (ends_with_ignoring_case(file_name, ".csv")) return FieldSeparator::comma;
  return holds('\t') ? FieldSeparator::tab : FieldSeparator::comma;
}

Result<FileMetadata> parse_file_metadata(std::string_view text, FieldSeparator separator) {
  // Left in place, the mark would become part of the first heading, so "file" would not be
  // recognised there and a quoted heading would be refused as holding a stray quote.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  if (const auto invalid = find_invalid_utf8(text)) {
    return failure_on_line(line_of_offset(text, *invalid), "the text is not UTF-8.");
  }
  const char separator_char = separator == FieldSeparator::tab ? '\t' : separator == FieldSeparator::semicolon ? ';' : ',';
  auto records = RecordReader(text, separator_char).read_all();
  if (!records) return Failure{records.failure()};
  if (records.value().empty()) return failure_on_line(1, "the table is empty; it needs a heading row.");

  const Record& heading = records.value().front();
  // The views point into the heading's own strings, which stay unchanged: only the later rows have
  // their fields moved out.
  std::unordered_set<std::string_view> headings_seen;  // a table may have hundreds of thousands of columns
  for (std::size_t i = 0; i < heading.fields.size(); ++i) {
    if (heading.fields[i].empty()) {
      return failure_on_line(heading.line, "column " + std::to_string(i + 1) + " has no heading.");
    }
    // Compared exactly, so "Genre" and "genre" are two different columns.
    if (!headings_seen.insert(heading.fields[i]).second) {
      return failure_on_line(heading.line, "the heading " + quoted(heading.fields[i]) + " appears twice.");
    }
  }
  // The first heading that reads "file" in any case marks the column of file names; without one,
  // the first column serves. For "genre,FILE,year" the index is 1 and the attributes are genre and
  // year.
  const auto file_heading = std::find_if(heading.fields.begin(), heading.fields.end(),
                                         [](const std::string& name) { return equals_ignoring_case(name, "file"); });
  const std::size_t file_column =
      file_heading == heading.fields.end() ? 0 : static_cast<std::size_t>(file_heading - heading.fields.begin());
  // Tested after the file column is chosen, so that the message can name it.
  if (heading.fields.size() < 2) {
    return failure_on_line(heading.line, "there is no column besides the file column " +
                                             quoted(heading.fields[file_column]) + ", so no attribute to group by.");
  }

  FileMetadata metadata;
  metadata.file_column = heading.fields[file_column];
  for (std::size_t i = 0; i < heading.fields.size(); ++i) {
    if (i != file_column) metadata.attribute_names.push_back(heading.fields[i]);
  }

  std::unordered_map<std::string, std::size_t> line_of_file;
  for (std::size_t r = 1; r < records.value().size(); ++r) {
    Record& row = records.value()[r];
    // Equal field counts are what let group_files_by_attribute index a row's values without a
    // bounds test.
    if (row.fields.size() != heading.fields.size()) {
      return failure_on_line(row.line, std::to_string(row.fields.size()) + " fields, but the heading has " +
                                           std::to_string(heading.fields.size()) + ".");
    }
    std::string file_name = std::move(row.fields[file_column]);
    if (file_name.empty()) {
      return failure_on_line(row.line, "no file name in the column " + quoted(metadata.file_column) + ".");
    }
    // try_emplace leaves an existing entry alone, so earlier still holds the line of the first row
    // for this file. Names are compared exactly, including case.
    const auto [earlier, inserted] = line_of_file.try_emplace(file_name, row.line);
    if (!inserted) {
      return failure_on_line(row.line,
                             file_name + " already has a row, on line " + std::to_string(earlier->second) + ".");
    }
    std::vector<std::string> values;
    values.reserve(metadata.attribute_names.size());
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
      // Skips the same column as the loop over the headings did, so values[k] belongs to
      // attribute_names[k]. The skipped field is the one already moved into file_name.
      if (i != file_column) values.push_back(std::move(row.fields[i]));
    }
    metadata.attributes_by_file.assign(file_name, std::move(values));
  }
  return metadata;
}

Result<FileMetadata> read_file_metadata(const std::string& path) {
  auto text = read_whole_file(path);
  if (!text) return Failure{text.failure()};
  // The separator is chosen while a byte order mark may still be in the text; the mark's bytes
  // match no separator or line break, so it cannot change the choice.
  return parse_file_metadata(text.value(), field_separator_for(path, text.value()));
}

namespace {

// Adds file_name to the group called name, opening it if it is new.
void add_to_group(FileGrouping& grouping, OrderedMap<std::string, std::size_t>& group_index,
                  const std::string& name, const std::string& file_name) {
  if (!group_index.contains(name)) {
    // The size before push_back is the index the new group is about to get, so this must come
    // first. Groups therefore stand in the order in which their first files arrive.
    group_index.assign(name, grouping.groups.size());
    grouping.groups.push_back({name, {}});
  }
  grouping.groups[*group_index.find(name)].file_names.push_back(file_name);
}

std::string folder_name_of(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  // A path without a slash yields an empty name, and such files share one group under it.
  if (slash == std::string_view::npos) return {};
  return file_name_of(path.substr(0, slash));
}

}  // namespace

Result<FileGrouping> group_files_by_attribute(const FileMetadata& metadata,
                                              const OrderedMap<std::string, std::string>& selected_files,
                                              std::string_view attribute) {
  const auto column = std::find(metadata.attribute_names.begin(), metadata.attribute_names.end(), attribute);
  if (column == metadata.attribute_names.end()) {
    return Failure{"The metadata table has no column " + quoted(attribute) + "."};
  }
  const std::size_t index = static_cast<std::size_t>(column - metadata.attribute_names.begin());

  FileGrouping grouping;
  OrderedMap<std::string, std::size_t> group_index;
  // Walks the selection rather than the table, so groups and their files follow the selection's
  // order. Each selected file lands in exactly one place: a group, the files without a row, or the
  // files whose value is empty.
  for (const auto& [file_name, path] : selected_files) {
    const std::vector<std::string>* values = metadata.attributes_by_file.find(file_name);
    if (values == nullptr) {
      grouping.files_without_row.push_back(file_name);
    } else if ((*values)[index].empty()) {
      grouping.files_without_value.push_back(file_name);
    } else {
      add_to_group(grouping, group_index, (*values)[index], file_name);
    }
  }
  for (const auto& [file_name, values] : metadata.attributes_by_file) {
    // The opposite check: table rows whose file is not selected are counted but not listed, and
    // join no group.
    if (!selected_files.contains(file_name)) ++grouping.rows_without_selected_file;
  }
  return grouping;
}

FileGrouping group_files_by_folder(const OrderedMap<std::string, std::string>& selected_files) {
  FileGrouping grouping;
  OrderedMap<std::string, std::size_t> group_index;
  // Groups are keyed by what folder_name_of returns, not by the whole path. Each file goes into a
  // group, so the lists of files without a row or value stay empty.
  for (const auto& [file_name, path] : selected_files) add_to_group(grouping, group_index, folder_name_of(path), file_name);
  return grouping;
}

}  // namespace quorvel
