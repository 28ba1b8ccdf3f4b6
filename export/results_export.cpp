#include "export/results_export.h"

#include <exception>
#include <unordered_set>
#include <vector>

#include "export/delimited_text.h"

namespace quorvel {

namespace {

using Line = std::vector<std::string>;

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

std::string value_text(const DisplayValue& value, bool widen) {
  return widen ? value.widened().text() : value.text();
}

// Labels as lines, files as columns; a column with any fraction shows all its
// numbers as fractions so that a spreadsheet reads the column as one type.
std::vector<Line> label_lines(const DisplayData& data, const std::vector<std::string>& labels) {
  std::vector<bool> widen_column;
  Line header{"PATTERN"};
  for (const auto& [file, values] : data) {
    header.push_back(file);
    widen_column.push_back(has_fraction(values));
  }
  std::vector<Line> lines{std::move(header)};
  for (std::size_t position = 0; position < labels.size(); ++position) {
    Line line{labels[position]};
    std::size_t column = 0;
    for (const auto& [file, values] : data) {
      line.push_back(value_text(value_of(values, labels[position], position), widen_column[column++]));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Files as lines, labels as columns; one fraction anywhere widens the table.
std::vector<Line> file_lines(const DisplayData& data, const std::vector<std::string>& labels) {
  bool widen = false;
  for (const auto& [file, values] : data) widen = widen || has_fraction(values);

  Line header{"FILES"};
  header.insert(header.end(), labels.begin(), labels.end());
  std::vector<Line> lines{std::move(header)};
  for (const auto& [file, values] : data) {
    Line line{file};
    for (std::size_t position = 0; position < labels.size(); ++position) {
      line.push_back(value_text(value_of(values, labels[position], position), widen));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<Line> results_lines(const DisplayData& data, bool transpose) {
  std::vector<std::string> labels = labels_of(data);
  return transpose ? file_lines(data, labels) : label_lines(data, labels);
}

char separator_for(const std::string& path) {
  return path.ends_with(".csv") ? ',' : '\t';
}

UserMessage failed(const std::string& reason) {
  return {UserMessage::Kind::error, "Error", "Failed to save results: " + reason};
}

}  // namespace

std::optional<UserMessage> results_save_refusal(const AnalysisState& state) {
  if (state.results.empty()) return UserMessage{UserMessage::Kind::error, "Error", "No results to save."};
  return std::nullopt;
}

std::string results_file_content(const DisplayData& data, bool transpose, char separator) {
  std::string content(kUtf8ByteOrderMark);
  for (const Line& line : results_lines(data, transpose)) append_line(content, line, separator);
  return content;
}

UserMessage save_results_to(const AnalysisState& state, const std::string& path, bool transpose) {
  try {
    std::vector<Line> lines = results_lines(calculate_display_values(state), transpose);
    DelimitedTextFile file(path, separator_for(path));
    for (const Line& line : lines) file.write_line(line);
    if (std::optional<Failure> failure = file.close()) return failed(failure->description);
  } catch (const std::exception& error) {
    return failed(error.what());
  }
  return {UserMessage::Kind::information, "Success", "Results saved to " + path};
}

}  // namespace quorvel
