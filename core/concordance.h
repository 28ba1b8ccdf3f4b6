// Concordance lines of one statistics cell.
//
// A cell may hold a million matches, so its lines are not built up front:
// ConcordanceCell shares the file's text and the label's spans (so a later
// search cannot change what is on screen) and cuts any one line on demand.
// The concordance table and the concordance export walk the same lines.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/analysis_state.h"

namespace quorvel {

inline constexpr std::size_t kContextWidth = 100;  // code points each side
inline constexpr std::string_view kConcordanceDataMissing =
    "Concordance data not found. Please try running the search again.";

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

class ConcordanceCell {
 public:
  ConcordanceCell() = default;  // no lines
  ConcordanceCell(std::string file_name, std::shared_ptr<const CorpusText> text,
                  std::shared_ptr<const SpanList> spans);

  std::size_t size() const { return spans_ ? spans_->size() : 0; }
  bool empty() const { return size() == 0; }

  // Line i, in stored order: context of kContextWidth code points each side,
  // every LF shown as a space and every CR removed.
  ConcordanceLine line(std::size_t i) const;

 private:
  std::string file_name_;
  std::shared_ptr<const CorpusText> text_;
  std::shared_ptr<const SpanList> spans_;
};

struct ConcordanceOutcome {
  enum class Kind {
    nothing,  // the click missed a usable cell: nothing happens
    warning,  // select the Concordance tab, empty it, show kConcordanceDataMissing
    lines,    // select the Concordance tab and show cell's lines
  };
  Kind kind = Kind::nothing;
  ConcordanceCell cell;
};

// A double-click's work from the file index on: column_position is the
// clicked column's 0-based position in the statistics table (0 is PATTERN,
// 1 the first file of results) and label the clicked row's label.
ConcordanceOutcome open_concordance(const AnalysisState& state, std::size_t column_position,
                                    const std::string& label);

}  // namespace quorvel
