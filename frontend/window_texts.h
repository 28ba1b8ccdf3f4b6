// The window's texts that are not message boxes: the status line under the
// tabs and the notices a search leaves (invalid expressions, undecodable
// bytes). Plain functions of plain data; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/concordance.h"
#include "core/search/corpus_search.h"

namespace quorvel {

// 32740 -> "32,740".
std::string group_thousands(std::uint64_t number);

// "32,740 lines", "1 line".
std::string line_count_text(std::uint64_t lines);

// A statistics heading's tooltip: "a.txt · 12,345 words" for a file, and
// for the label column the corpus: "20 files · 1,234,567 words".
std::string file_words_text(const std::string& file_name, std::uint64_t words);
std::string corpus_words_text(std::size_t files, std::uint64_t words);

// The heading over the concordance, whose lines they are:
// "NEGATION in en-brown-1.txt · 24,173 lines", or for a label's lines over
// the corpus "NEGATION in 20 files · 101,442 lines".
std::string concordance_heading(const std::string& label, const ConcordanceCell& cell);
inline constexpr const char* kNoConcordanceHeading =
    "No lines shown: double-click a number in the Statistics tab to list its lines here";

// What the table on screen is, as far as the last search goes.
enum class SearchPhase { none, running, completed, failed, stopped };

struct StatusFacts {
  std::string pattern_file_name;  // empty when none is loaded
  std::size_t labels = 0;
  std::size_t corpus_files = 0;
  std::optional<std::uint64_t> words;  // total words of the files searched, once known
  SearchPhase phase = SearchPhase::none;
  double progress = 0;           // while running, 0 to 100
  std::string started_at;        // "12:03", the clock time the search started
  std::size_t searched_files = 0;
  double seconds = 0;            // how long the search took
  bool rows_sorted = false;      // the table's rows differ from the order Save writes
  std::string settings_unkept;   // the settings file that cannot be written, or empty
};

// "patterns.txt: 3 labels · 20 corpus files · 1,234 words · Search of 12:03 · 20 files · 4.2 s",
// then when they apply "Rows sorted: Save writes the pattern file's order"
// and "Settings cannot be kept: {file} is not writable".
std::string status_line(const StatusFacts& facts);

// What decoding said of one searched file.
struct FileDecoding {
  std::string file_name;
  DecodingOutcome decoding;
};

// The searched files of snapshot that decoding has something to say about,
// in search order.
std::vector<FileDecoding> file_decodings(const SearchSnapshot& snapshot);

// One notice per file of files, in their order: under Detect the encoding
// found, with the bytes it could not decode; otherwise a doubt about the
// encoding if there is one (it explains the lost bytes too), else the lost
// bytes. chosen is the encoding the search was asked for; between UTF-8
// and ANSI the other one is suggested for files that lost bytes.
std::vector<std::string> file_notices(const std::vector<FileDecoding>& files, CorpusEncoding chosen);

// The notices a search leaves, one text per line: the invalid expressions,
// then file_notices; empty when there are none.
std::vector<std::string> search_notices(const std::vector<InvalidExpression>& invalid,
                                        const std::vector<FileDecoding>& files, CorpusEncoding chosen);

}  // namespace quorvel
