// The pattern file: lines "LABEL== expression; expression; ..." read into
// the pattern set, and the corpus selection.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/search/analysis_state.h"
#include "core/base/failure.h"

namespace quorvel {

// Parses the lines of a decoded pattern file into patterns (which it does not
// empty first). Lines end with LF, CR LF or a lone CR; a line without "=="
// is ignored.
void parse_pattern_lines(std::string_view text, PatternSet& patterns);

// Reads the pattern file at path into state.patterns and returns the number
// of labels. When the file cannot be opened or read (missing, not a regular
// file, too large for the memory available) the pattern set stays as it was;
// once it is read the set is replaced, so a file that turns out not to be
// UTF-8 leaves it empty. Never throws; runs on any one thread that owns state.
Result<std::size_t> read_pattern_file(AnalysisState& state, const std::string& path);

// Replaces the corpus selection with paths, keyed by their last component (a
// later path with the same file name wins and keeps the earlier place), and
// returns the number of files.
std::size_t set_corpus_files(AnalysisState& state, const std::vector<std::string>& paths);

// The last component of a path.
std::string file_name_of(std::string_view path);

}  // namespace quorvel
