// Concordance lines of one statistics cell.
//
// A cell may hold a million matches, so its lines are not built up front:
// ConcordanceCell shares the file's text and the label's spans (so a later
// search cannot change what is on screen) and cuts any one line on demand.
// The concordance table and the concordance export walk the same lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/failure.h"
#include "core/regex/regex_engine.h"
#include "core/search/search_snapshot.h"

namespace quorvel {

inline constexpr std::size_t kContextWidth = 100;  // code points each side

// The concordance's columns, in the order every view and export shows them.
inline constexpr std::array<std::string_view, 4> kConcordanceHeadings{"FILE", "LEFT", "NODE", "RIGHT"};

struct ConcordanceLine {
  std::string file;
  std::string left;
  std::string node;
  std::string right;

  // The four texts in the order of kConcordanceHeadings.
  std::array<std::string_view, 4> fields() const { return {file, left, node, right}; }

  bool operator==(const ConcordanceLine&) const = default;
};

// The lines of one label in one file, or in several files one after the
// other (a label's lines over the whole corpus, in file order).
class ConcordanceCell {
 public:
  struct Part {
    std::string file_name;
    std::shared_ptr<const CorpusText> text;
    std::shared_ptr<const SpanList> spans;
  };

  ConcordanceCell() = default;  // no lines
  ConcordanceCell(std::string file_name, std::shared_ptr<const CorpusText> text,
                  std::shared_ptr<const SpanList> spans);
  // The parts' lines in the order given; parts without lines are left out.
  explicit ConcordanceCell(std::vector<Part> parts);

  std::size_t size() const { return ends_.empty() ? 0 : ends_.back(); }
  bool empty() const { return size() == 0; }
  // The file of a one-file cell; for several files, the first one's.
  std::string file_name() const;
  std::size_t file_count() const { return parts_.size(); }

  // Line i, in stored order: context of kContextWidth code points each side,
  // every LF shown as a space and every CR removed.
  ConcordanceLine line(std::size_t i) const;

  // Where line i's match is, in code points of its file, and which of the
  // parts that file is: together, the order of "position".
  MatchSpan span(std::size_t i) const;
  std::size_t part_of(std::size_t i) const;

  // A file's whole text and every span its lines are cut from, for showing
  // a line in its file (index < file_count()).
  const Part& part(std::size_t index) const { return parts_[index]; }

 private:
  std::vector<Part> parts_;
  std::vector<std::size_t> ends_;  // lines up to and including each part
};

struct ConcordanceOutcome {
  enum class Kind {
    nothing,  // the click missed a usable cell: nothing happens
    warning,  // select the Concordance tab, empty it, show the data-missing warning
    lines,    // select the Concordance tab and show cell's lines
    too_large,  // more lines than a table can hold: show too_large_message
    find_again,  // the search let some of the files' texts go: find their lines again (found_again.h),
                 // then take concordance_of those files
  };
  Kind kind = Kind::nothing;
  ConcordanceCell cell;
  std::uint64_t lines = 0;  // for too_large
  std::vector<std::shared_ptr<const FileSearchResult>> files = {};  // for find_again: every file of the cell, in order
};

// The lines of label in files, one after the other, from their kept texts
// and spans: lines, nothing when none has a match, the data-missing warning
// when one that counted matches has no text or spans.
ConcordanceOutcome concordance_of(const std::vector<std::shared_ptr<const FileSearchResult>>& files,
                                  const std::string& label);

// A double-click's work from the file index on: column_position is the
// clicked column's 0-based position in the statistics table (0 is PATTERN,
// 1 the first file of the snapshot) and label the clicked row's label.
ConcordanceOutcome open_concordance(const SearchSnapshot& snapshot, std::size_t column_position,
                                    const std::string& label);

// The same for a cell named by its file. The window resolves a click this
// way, because the table on screen may belong to an earlier search than the
// snapshot: a file that has no data now gives the data-missing warning
// rather than another file's lines.
ConcordanceOutcome open_concordance_of_file(const SearchSnapshot& snapshot, const std::string& file_name,
                                            const std::string& label);

// Every line of label over the searched files of snapshot, in search order,
// as one cell (what batch's --concordance saves): lines when any file has
// some, nothing when none has, the data-missing warning when a file that
// counted matches has lost its text or spans.
ConcordanceOutcome open_concordance_of_label(const SearchSnapshot& snapshot, const std::string& label);

// A table view counts its rows in an int, so a cell of more lines cannot be
// shown.
inline constexpr std::uint64_t kMaxConcordanceLines = 2147483647;  // 2^31 - 1

// ---- Sorting, filtering and copying the lines on screen -----------------

// The orders a concordance can be read in. stored is the order of the spans
// (expression by expression), as the cell was opened; position is file by
// file, then where the match starts.
enum class ConcordanceSort { stored, left3, left2, left1, node, right1, right2, right3, position };

// Which lines a concordance shows. Text keeps lines whose LEFT + NODE +
// RIGHT contain the text, ignoring case; whole_word keeps those where it
// stands as a word of its own (no word character either side); expression
// keeps those the expression (the pattern files' dialect, ignoring case)
// matches anywhere. Immutable once made: safe on any thread.
class ConcordanceFilter {
 public:
  enum class Kind { text, whole_word, expression };

  ConcordanceFilter() = default;  // keeps every line
  // Fails, with the engine's reason and position, for an expression that
  // does not compile.
  static Result<ConcordanceFilter> make(std::string_view text, Kind kind);

  bool keeps_all() const { return kind_ != Kind::expression && needle_.empty(); }
  // Where the filter matches in utf8 (a line's LEFT + NODE + RIGHT), in code
  // points, left to right; at most one when first_only.
  std::vector<MatchSpan> matches(std::string_view utf8, bool first_only = false) const;

 private:
  Kind kind_ = Kind::text;
  std::string needle_;  // case-folded
  std::shared_ptr<const Regex> expression_;
};

// The lines to show: indices into cell, those filter keeps, in the order
// keys ask for, the first key first and each later one among ties of the
// ones before (stored and position end the comparison; ties keep their
// stored order). Words are runs of letters, digits, apostrophes and
// underscores that hold at least one letter, digit or underscore (a lone
// apostrophe is punctuation); they compare by the root collation ignoring case, and a line
// without the word asked for comes after those with it. Returns nullopt as
// soon as stop() says the answer is no longer wanted. Reads only the cell,
// which is immutable: safe on any thread.
std::optional<std::vector<std::uint32_t>> concordance_order(const ConcordanceCell& cell,
                                                            const std::vector<ConcordanceSort>& keys,
                                                            const ConcordanceFilter& filter,
                                                            const std::function<bool()>& stop = {});

// One key and a text filter.
std::optional<std::vector<std::uint32_t>> concordance_order(const ConcordanceCell& cell, ConcordanceSort sort,
                                                            std::string_view filter,
                                                            const std::function<bool()>& stop = {});

// The clipboard takes at most this many lines: a million lines are 400 MB
// of clipboard text, which no paste target wants and which stalls the
// window while the clipboard takes and frees it. Saving has no such limit.
inline constexpr std::size_t kMaxCopiedLines = 100000;

// The lines at rows (indices into cell, in the order given) as tab-separated
// text with a heading line, for the clipboard. A tab or line break inside a
// text becomes a space: a paste target splits on every one of them.
std::string concordance_copy_text(const ConcordanceCell& cell, const std::vector<std::uint32_t>& rows);

// A key whose byte order is the root collation of text, case ignored
// ("Äpfel" among the a's, not after z). Builds a collator each call: for one-off
// keys; concordance_order keeps one for all its lines.
std::string collation_key(std::string_view text);

// One line of clipboard text from fields, with the rule above.
void append_clipboard_line(std::string& out, const std::vector<std::string_view>& fields);

}  // namespace quorvel
