#include "export/results_export.h"

#include <charconv>
#include <exception>
#include <unordered_set>
#include <vector>

#include "export/delimited_text.h"
#include "export/table_export.h"
#include "export/workbook_file.h"

namespace quorvel {

namespace {

// Labels in order of first appearance over all files. After a completed
// search every file has the same labels, but the table must not depend on it.
std::vector<std::string> labels_of(const DisplayData& data) {
  std::vector<std::string> labels;
  std::unordered_set<std::string> seen;
  for (const auto& [file, values] : data) {
    for (const auto& [label, value] : values) {
      if (seen.insert(label).second) labels.push_back(label);
    }
  }
  return labels;
}

// The value of the label at label_position in the table's label order. After
// a search every file holds the labels in that same order, so the position
// finds it without hashing; a file without the label counts as no match, as
// everywhere else.
DisplayValue value_of(const OrderedMap<std::string, DisplayValue>& file_values,
                      const std::string& label, std::size_t label_position) {
  if (label_position < file_values.size()) {
    const auto& [stored_label, value] = file_values.at_position(label_position);
    if (stored_label == label) return value;
  }
  const DisplayValue* value = file_values.find(label);
  return value ? *value : DisplayValue::whole(0);
}

bool has_fraction(const OrderedMap<std::string, DisplayValue>& file_values) {
  for (const auto& [label, value] : file_values) {
    if (value.is_fraction()) return true;
  }
  return false;
}

DisplayValue shown(const DisplayValue& value, bool widen) { return widen ? value.widened() : value; }

// The table as both forms write it: a heading line of texts, then lines that
// start with a text (the label, or the file) followed by values.
struct ResultsTable {
  std::vector<std::string> heading;
  struct Line {
    std::string name;
    std::vector<DisplayValue> values;  // widened where the widening rule says
  };
  std::vector<Line> lines;
};

// Labels as lines, files as columns; a column with any fraction shows all its
// numbers as fractions so that a spreadsheet reads the column as one type.
ResultsTable label_lines(const DisplayData& data, const std::vector<std::string>& labels) {
  ResultsTable table;
  std::vector<bool> widen_column;
  table.heading.push_back("PATTERN");
  for (const auto& [file, values] : data) {
    table.heading.push_back(file);
    widen_column.push_back(has_fraction(values));
  }
  for (std::size_t position = 0; position < labels.size(); ++position) {
    ResultsTable::Line line{labels[position], {}};
    std::size_t column = 0;
    for (const auto& [file, values] : data) {
      line.values.push_back(shown(value_of(values, labels[position], position), widen_column[column++]));
    }
    table.lines.push_back(std::move(line));
  }
  return table;
}

// Files as lines, labels as columns; one fraction anywhere widens the table.
ResultsTable file_lines(const DisplayData& data, const std::vector<std::string>& labels) {
  bool widen = false;
  for (const auto& [file, values] : data) widen = widen || has_fraction(values);

  ResultsTable table;
  table.heading.push_back("FILES");
  table.heading.insert(table.heading.end(), labels.begin(), labels.end());
  for (const auto& [file, values] : data) {
    ResultsTable::Line line{file, {}};
    for (std::size_t position = 0; position < labels.size(); ++position) {
      line.values.push_back(shown(value_of(values, labels[position], position), widen));
    }
    table.lines.push_back(std::move(line));
  }
  return table;
}

ResultsTable results_table(const DisplayData& data, bool transpose) {
  std::vector<std::string> labels = labels_of(data);
  return transpose ? file_lines(data, labels) : label_lines(data, labels);
}

// The line's fields: its name, a text cell, then its values.
std::vector<std::string> text_line(const ResultsTable::Line& line, FormulaGuard guard = FormulaGuard::off) {
  std::vector<std::string> fields{guarded_text(line.name, guard)};
  for (const DisplayValue& value : line.values) fields.push_back(value.text());
  return fields;
}

// Tables the workbook cannot hold are refused before anything is written.
std::optional<Failure> workbook_refusal(const ResultsTable& table) {
  if (table.heading.size() > kWorksheetMaxColumns || table.lines.size() + 1 > kWorksheetMaxRows) {
    return Failure{"a table of " + std::to_string(table.lines.size() + 1) + " rows and " +
                   std::to_string(table.heading.size()) + " columns does not fit in a worksheet, which holds " +
                   std::to_string(kWorksheetMaxRows) + " rows and " + std::to_string(kWorksheetMaxColumns) +
                   " columns; save as text instead"};
  }
  for (const std::string& text : table.heading) {
    if (forbidden_character(text)) return workbook_character_refusal(text, "\"" + text + "\"");
  }
  for (const ResultsTable::Line& line : table.lines) {
    if (forbidden_character(line.name)) return workbook_character_refusal(line.name, "\"" + line.name + "\"");
  }
  return std::nullopt;
}

// The table as the exporter writes it: each line its name (a text cell)
// and its values (numbers).
ExportTable export_table_of(const ResultsTable& table) {
  ExportTable exported;
  exported.headings = table.heading;
  exported.rows = table.lines.size();
  exported.row = [&table](std::size_t i, std::vector<ReportCell>& cells) {
    const ResultsTable::Line& line = table.lines[i];
    cells.clear();
    cells.emplace_back(line.name);
    for (const DisplayValue& value : line.values) cells.emplace_back(value);
  };
  exported.workbook_refusal = [&table](const SaveProgress&) { return workbook_refusal(table); };
  return exported;
}

}  // namespace

std::string results_file_content(const DisplayData& data, bool transpose, char separator) {
  const ResultsTable table = results_table(data, transpose);
  std::string content(kUtf8ByteOrderMark);
  append_line(content, table.heading, separator);
  for (const ResultsTable::Line& line : table.lines) append_line(content, text_line(line), separator);
  return content;
}

std::optional<Failure> save_results(const DisplayData& data, const std::string& path, bool transpose,
                                    FormulaGuard guard) {
  try {
    const ResultsTable table = results_table(data, transpose);
    return save_table(export_table_of(table), path, guard);
  } catch (const std::exception& error) {
    return Failure{error.what()};
  }
}

}  // namespace quorvel
