/*
 * Turns a pattern file's text into labelled expression lists in the analysis state, and records
 * which corpus files are selected. read_pattern_file reads the whole file, clears the old set,
 * checks the bytes for UTF-8 and only then parses them. Parsing goes line by line: a line is cut
 * at its first "==", and what follows at the semicolons. A failure after the read comes back with
 * a worded reason and leaves the set empty.
 */
#include "core/search/pattern_file.h"

#include <cstdio>
#include <exception>
#include <new>

#include "core/io/file_io.h"
#include "core/base/text.h"

namespace quorvel {

namespace {

constexpr std::string_view kSeparator = "==";

// Splits text at LF, CR LF and lone CR, calling handle_line for each line.
template <typename LineHandler>
void for_each_line(std::string_view text, LineHandler handle_line) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) {
      handle_line(text.substr(begin));
      return;
    }
    handle_line(text.substr(begin, end - begin));
    begin = end + 1;
    // CR LF counts as one break: in "a\r\nb" the CR at 1 ends "a", and skipping the LF at 2 keeps
    // an empty line from being reported in between.
    if (text[end] == '\r' && begin < text.size() && text[begin] == '\n') ++begin;
  }
}

// A semicolon separates wherever it stands, with no escape, so an expression cannot contain one.
// Blank pieces are dropped: "a; ;b;" gives "a" and "b".
std::vector<std::string> split_expressions(std::string_view pattern_part) {
  std::vector<std::string> expressions;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = pattern_part.find(';', begin);
    const std::string_view piece =
        trim_whitespace(pattern_part.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
    if (!piece.empty()) expressions.emplace_back(piece);
    if (end == std::string_view::npos) return expressions;
    begin = end + 1;
  }
}

void parse_line(std::string_view line, PatternSet& patterns) {
  if (line.find(kSeparator) == std::string_view::npos) return;
  const std::string_view trimmed = trim_whitespace(line);
  // Trimming cannot remove the separator found above, so split is a valid position. The first one
  // counts: "X== a==b" gives the label "X" and the expression "a==b".
  const std::size_t split = trimmed.find(kSeparator);
  const std::string_view label = trim_whitespace(trimmed.substr(0, split));
  patterns.assign(std::string(label), split_expressions(trimmed.substr(split + kSeparator.size())));
}

std::string hex_byte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

}  // namespace

void parse_pattern_lines(std::string_view text, PatternSet& patterns) {
  for_each_line(text, [&](std::string_view line) { parse_line(line, patterns); });
}

Result<std::size_t> read_pattern_file(AnalysisState& state, const std::string& path) {
  Result<std::string> content = read_whole_file(path);
  if (!content) return Failure{content.failure()};

  // The file is open and read: from here on the previous set is gone, even
  // if the content turns out not to be UTF-8.
  state.patterns.clear();
  const std::string& bytes = content.value();
  if (const auto bad = find_invalid_utf8(bytes)) {
    return Failure{"Invalid UTF-8 in " + path + ": byte " + hex_byte(static_cast<unsigned char>(bytes[*bad])) +
                   " at byte offset " + std::to_string(*bad)};
  }
  try {
    parse_pattern_lines(bytes, state.patterns);
  } catch (const std::bad_alloc&) {
    // A half-parsed set would search for less than the file says.
    state.patterns.clear();
    return Failure{"Not enough memory to load the patterns of " + path};
  } catch (const std::exception& error) {
    state.patterns.clear();
    return Failure{"Loading the patterns of " + path + " failed: " + error.what()};
  }
  return state.patterns.size();
}

std::string file_name_of(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::size_t set_corpus_files(AnalysisState& state, const std::vector<std::string>& paths) {
  // Built aside and moved in at the end, so running out of memory midway leaves the earlier
  // selection in place.
  OrderedMap<std::string, std::string> selection;
  for (const std::string& path : paths) selection.assign(file_name_of(path), path);
  state.corpus_file_paths = std::move(selection);
  return state.corpus_file_paths.size();
}

}  // namespace quorvel
