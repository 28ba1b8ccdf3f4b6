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
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/io/corpus_text.h"
#include "core/base/unbounded.h"
#include "core/io/memory_budget.h"
#include "core/search/analysis_state.h"

namespace quorvel {

// What a search keeps of each file's matches.
enum class MatchKeeping {
  spans,      // every span and the text, for the table and its concordances
  counts_only  // the counts alone: a corpus of any size costs no span memory
};

// How much of its own thread's processor time one expression may take over
// one file: a grace period plus a time per mebibyte of text. PCRE2's limits
// bound each match attempt, not the sum of them, so an expression that is
// slow at every position ((?:\w+\s)+\d, say) would otherwise run for hours.
// Processor time, not the wall clock, so that a machine busy with other work
// does not refuse an expression that is merely waiting its turn. Real
// expressions run at tens of megabytes per second or more.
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
  // What to gather of each file's words in the same pass (file_words.h):
  // nothing unless a word-based table is wanted.
  WordGathering words;
  // One pass over each file for every expression, which tells each
  // expression where its matches may be (core/regex/prefilter.h); the counts
  // and spans are the same without it, only slower (the prefilter tests and
  // the fuzzer compare both ways).
  bool prefilter = true;
  // With MatchKeeping::spans: the bytes of texts and spans kept over the
  // whole search. Files are kept in corpus order while they fit; a file
  // that does not keeps its counts, words and length only (text null, spans
  // empty), and its lines are found again on demand (found_again.h).
  std::uint64_t kept_lines_budget = kUnbounded;
  // The memory still available (memory_budget.h); tests put a figure of
  // their own here.
  std::function<std::optional<std::uint64_t>()> available_memory = [] { return available_memory_bytes(); };
};

SearchRequest make_search_request(const AnalysisState& state, CorpusEncoding encoding, bool case_sensitive);

// The budget of kept texts and spans for a search that starts with
// available bytes of memory left (nullopt: the system does not say): a
// quarter of it, and at most 512 MiB. The other three quarters hold what a
// search and the window take beside it: the files being read and decoded
// (two copies each, one per thread), the span lists as they grow, a
// concordance's sort keys (a few hundred bytes a line) and the one file whose
// lines are found again. Beyond 512 MiB keeping more saves little: finding a
// cell's lines again costs one file's read and search, milliseconds for a
// file of a few megabytes; and a label's dispersion plot holds every span of
// the label at once (about 550 MB for every "the" of a billion words), which
// must fit beside the budget.
std::uint64_t kept_lines_budget(std::optional<std::uint64_t> available);
inline constexpr std::uint64_t kMaxKeptLinesBytes = 512ull * 1024 * 1024;

// What of request a snapshot of its search keeps, to find lines again.
SearchInputs inputs_of(const SearchRequest& request);

// What a search reports, in order.
struct ProgressNotice {
  double value;  // 0 to 100
};
struct FileFinishedNotice {  // one file's outputs, ready to install
  std::shared_ptr<const FileSearchResult> file;
};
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

// How a search ended. Every search ends in exactly one of these, its last
// notice, posted once every thread it started has ended.
struct SearchEnd {
  enum class Kind { completed, stopped, failed };
  Kind kind = Kind::failed;
  // Why it failed. Empty when memory ran out before the reason could be
  // worded; reason_text() then gives a fixed text that needs no memory.
  std::string reason;

  static SearchEnd completed() { return {Kind::completed, {}}; }
  static SearchEnd stopped() { return {Kind::stopped, {}}; }
  static SearchEnd failed(std::string reason) { return {Kind::failed, std::move(reason)}; }
  // A failure for want of memory; never allocates.
  static SearchEnd out_of_memory() noexcept { return {Kind::failed, {}}; }

  std::string_view reason_text() const noexcept;
};

// The reason of a search that ran out of memory.
inline constexpr std::string_view kSearchOutOfMemory = "Not enough memory to go on with the search";

// Every file's types merged, in file order, posted before a completion when
// the search let some files' own types go (beyond kept_lines_budget).
struct CorpusTypesNotice {
  std::shared_ptr<const TypeCounts> types;
};
using SearchNotice =
    std::variant<ProgressNotice, FileFinishedNotice, InvalidExpressionsNotice, CorpusTypesNotice, SearchEnd>;

// The search's only way out. Called from the pool's threads, one at a time.
class SearchEvents {
 public:
  virtual ~SearchEvents() = default;
  virtual void post(SearchNotice notice) = 0;
  // True once the results are no longer wanted (Stop, a newer search, the
  // window gone); the search then ends early, as stopped.
  virtual bool stop_requested() const = 0;
  // One standard-output line ("Regex error for pattern '…': …"), without its
  // line break.
  virtual void write_output_line(const std::string& line) = 0;
};

// What compiling a request's pattern set finds before any search: the
// expressions that do not compile, in pattern-file order; or, when it could
// not finish, why (stopped, or the set does not fit in the memory left, as
// the search would find).
struct PatternSetCheck {
  std::vector<InvalidExpression> invalid;
  std::optional<SearchEnd> cut_short;
};

// Compiles the request's pattern set under the search's memory budget,
// asking stop_requested between expressions now and then (as the search
// does), and lets it go again. Never throws for want of memory.
PatternSetCheck check_pattern_set(const SearchRequest& request, const std::function<bool()>& stop_requested);

// Searches every file of the request: posts the invalid expressions,
// progress and each file's outputs in file order, then its SearchEnd:
// completed, stopped (the events asked), or failed with the first failure (a
// file that cannot be read or searched, an expression that gives up, memory
// running out anywhere). Returns once every thread it started has ended.
// Files, and the labels within a file, are searched on a pool of threads
// that lives for this call; the notices come out as from one thread going
// through the files in order. Never throws.
//
// The end is posted on every path, by a guard, after everything else. If
// post throws for it there is nothing left to tell: events that must never
// lose it take it without allocating (moving it into a place of their own).
void search_corpus(const SearchRequest& request, SearchEvents& events) noexcept;

}  // namespace quorvel
