// SearchSnapshot: one completed search, whole and immutable. Its labels in
// pattern-file order, its files in corpus order (each an immutable
// FileSearchResult), and the inputs it ran with, so that one file's lines
// can be found again from the snapshot alone.
//
// A snapshot is built by one thread (add_file) and then shared by pointer to
// const: from then on any thread may read it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/ordered_map.h"
#include "core/io/corpus_encoding.h"
#include "core/io/corpus_text.h"
#include "core/io/file_fingerprint.h"
#include "core/regex/match_span.h"
#include "core/search/file_words.h"

namespace quorvel {

// Everything one search produced for one file. Immutable once built; the
// text and span lists are shared with whatever shows them (a concordance on
// screen keeps its lines even after a later search replaces the snapshot).
struct FileSearchResult {
  std::string file_name;
  std::string path;
  std::shared_ptr<const CorpusText> text;  // null when the search kept counts only, or let it go
  std::uint64_t words = 0;
  std::uint64_t length = 0;  // the text's code points, kept or not
  DecodingOutcome decoding;  // undecodable bytes, a doubt about the encoding, the one detected
  OrderedMap<std::string, std::uint64_t> counts;                    // label -> matches
  OrderedMap<std::string, std::shared_ptr<const SpanList>> spans;  // label -> spans; empty when counts only
  // What the request's WordGathering asked for; null when nothing. Its types
  // are let go beyond the memory budget, as the text is (the snapshot's
  // corpus_types then holds them merged).
  std::shared_ptr<const FileWords> gathered;
  FileFingerprint fingerprint;  // the bytes that were searched

  // The matches of label; 0 for a label the search did not cover.
  std::uint64_t count(const std::string& label) const;
  // The text and label's spans are both kept, so its lines can be cut now.
  bool keeps_lines_of(const std::string& label) const;
  // label has matches here whose text the search let go (the memory budget):
  // its lines are to be found again (found_again.h).
  bool needs_finding_again(const std::string& label) const;
};

// The inputs a search ran with, as far as they decide its counts and spans.
struct SearchInputs {
  std::vector<std::pair<std::string, std::vector<std::string>>> pattern_set;  // label, expressions
  CorpusEncoding encoding = CorpusEncoding::utf8;
  bool case_sensitive = false;
};

class SearchSnapshot {
 public:
  SearchSnapshot() = default;  // no search: no labels, no files
  explicit SearchSnapshot(SearchInputs inputs);

  // Every file's types merged, as the search counted them; set when the
  // search let some files' own types go (the memory budget).
  void set_corpus_types(std::shared_ptr<const TypeCounts> types) { corpus_types_ = std::move(types); }
  // Null when the search gathered no types or kept every file's own.
  const std::shared_ptr<const TypeCounts>& corpus_types() const { return corpus_types_; }

  // Adds file after those added before; a file of the same name replaces the
  // earlier one in its place (names are unique in a corpus).
  void add_file(std::shared_ptr<const FileSearchResult> file);

  const SearchInputs& inputs() const { return inputs_; }
  const std::vector<std::string>& labels() const { return labels_; }
  const std::vector<std::shared_ptr<const FileSearchResult>>& files() const { return files_; }
  bool empty() const { return files_.empty(); }

  // The file of that name, or null.
  const FileSearchResult* find_file(const std::string& name) const;
  std::shared_ptr<const FileSearchResult> shared_file(const std::string& name) const;
  // The matches of label in the file of that name; 0 when either is unknown.
  std::uint64_t count(const std::string& file_name, const std::string& label) const;
  // The words of every file together.
  std::uint64_t total_words() const;

 private:
  SearchInputs inputs_;
  std::vector<std::string> labels_;
  std::vector<std::shared_ptr<const FileSearchResult>> files_;
  std::unordered_map<std::string, std::size_t> positions_;  // file name -> index into files_
  std::shared_ptr<const TypeCounts> corpus_types_;
};

// The snapshot of no search, for readers that were handed none.
const SearchSnapshot& no_search();

}  // namespace quorvel
