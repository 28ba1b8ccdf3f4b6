// The corpus search: one synchronous call that reads, decodes and searches
// every file of a request on a pool of threads, and reports what happens
// through one events interface. The window runs it on a thread of its own
// (search_controller.h); the probe and batch call it directly.
//
// Thread safety: search_corpus may run any number of times at once; it calls
// its events from the pool's threads, never two at once, and has joined
// every thread it started when it returns.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/io/corpus_text.h"
#include "core/io/memory_budget.h"
#include "core/search/analysis_state.h"

namespace quorvel {

// What a search keeps of each file's matches.
enum class MatchKeeping {
  spans,      // every span and the text, for the table and its concordances
  counts_only  // the counts alone: a corpus of any size costs no span memory
};

// How long one expression may take over one file: a grace period plus a
// time per mebibyte of text. PCRE2's limits bound each match attempt, not
// the sum of them, so an expression that is slow at every position
// ((?:\w+\s)+\d, say) would otherwise run for hours. Real expressions run at
// tens of megabytes per second or more.
struct MatchTimeBudget {
  long long grace_nanoseconds = 10'000'000'000;
  long long nanoseconds_per_mebibyte = 1'000'000'000;
};

// The snapshot of the inputs that one search reads.
struct SearchRequest {
  std::vector<std::pair<std::string, std::vector<std::string>>> pattern_set;  // label, expressions
  std::vector<std::pair<std::string, std::string>> corpus;                  // file name, path
  CorpusEncoding encoding = CorpusEncoding::utf8;
  bool case_sensitive = false;  // the "Case" box
  MatchKeeping keeping = MatchKeeping::spans;
  unsigned threads = 0;  // threads that search at once; 0: one per processor this process may use
  MatchTimeBudget time_budget;
  // One pass over each file for every expression, which tells each
  // expression where its matches may be (core/regex/prefilter.h); the counts
  // and spans must be the same without it, only slower. Off until a long
  // fuzz run has shown it exact: the benchmarks, tests and fuzzer turn it on.
  bool prefilter = false;
  // The memory still available (memory_budget.h); tests put a figure of
  // their own here.
  std::function<std::optional<std::uint64_t>()> available_memory = [] { return available_memory_bytes(); };
};

SearchRequest make_search_request(const AnalysisState& state, CorpusEncoding encoding, bool case_sensitive);

// What a search reports, in order.
struct ProgressNotice {
  double value;  // 0 to 100
};
struct FileFinishedNotice {  // one file's outputs, ready to install
  std::shared_ptr<const FileSearchResult> file;
};
struct CompletionNotice {};
// The expressions that do not compile, reported once before the first file
// when there are any: the standard-output lines reach no desktop user.
struct InvalidExpression {
  std::string label;
  std::string expression;
  std::string reason;
};
struct InvalidExpressionsNotice {
  std::vector<InvalidExpression> expressions;
};
struct FailureNotice {
  std::string description;
};
using SearchNotice = std::variant<ProgressNotice, FileFinishedNotice, CompletionNotice, FailureNotice,
                                  InvalidExpressionsNotice>;

// The search's only way out. Called from the pool's threads, one at a time.
class SearchEvents {
 public:
  virtual ~SearchEvents() = default;
  virtual void post(SearchNotice notice) = 0;
  // True once the results are no longer wanted (Stop, a newer search, the
  // window gone); the search then returns early without a last notice.
  virtual bool stop_requested() const = 0;
  // One standard-output line ("Regex error for pattern '…': …"), without its
  // line break.
  virtual void write_output_line(const std::string& line) = 0;
};

// Searches every file of the request: posts the invalid expressions,
// progress and each file's outputs in file order, then the completion or
// the first failure (a file that cannot be read or searched, an expression
// that gives up, memory running out), and returns once every thread it
// started has ended. Files, and the labels within a file, are searched on a
// pool of threads that lives for this call; the notices come out as from
// one thread going through the files in order. Never throws: what would
// (memory running out anywhere) ends the search with a failure notice.
void search_corpus(const SearchRequest& request, SearchEvents& events);

}  // namespace quorvel
