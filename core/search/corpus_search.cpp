#include "core/search/corpus_search.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "core/base/coarse_clock.h"
#include "core/base/failure.h"
#include "core/io/file_fingerprint.h"
#include "core/io/file_io.h"
#include "core/io/memory_budget.h"
#include "core/regex/match_search.h"
#include "core/regex/prefilter.h"
#include "core/regex/regex_engine.h"

namespace quorvel {

std::string_view SearchEnd::reason_text() const noexcept {
  if (kind == Kind::failed && reason.empty()) return kSearchOutOfMemory;
  return reason;
}

SearchRequest make_search_request(const AnalysisState& state, CorpusEncoding encoding, bool case_sensitive) {
  SearchRequest request;
  request.pattern_set.assign(state.patterns.begin(), state.patterns.end());
  request.corpus.assign(state.corpus_file_paths.begin(), state.corpus_file_paths.end());
  request.encoding = encoding;
  request.case_sensitive = case_sensitive;
  return request;
}

std::uint64_t kept_lines_budget(std::optional<std::uint64_t> available) {
  if (!available) return kMaxKeptLinesBytes;
  return std::min(*available / 4, kMaxKeptLinesBytes);
}

SearchInputs inputs_of(const SearchRequest& request) {
  return {request.pattern_set, request.encoding, request.case_sensitive};
}

namespace {

// Spans are 32-bit code-point offsets, so a longer text cannot be searched.
constexpr std::size_t kMaxTextLength = Regex::kMaxTextCodePoints;

// Memory kept free for what the search takes beyond what it measures (the
// texts being read are reserved, the span lists and compiled expressions
// checked as they grow): threads, match state, JIT stacks, notices, the
// allocator's slack. Measured with quorvel-batch, 2 threads, the English
// modality examples over 4 files of 9 MB: a peak of 28 MB against 9.5 MB for
// an empty file, nearly all of it the two texts in flight, the rest under
// 2 MB. 16 MB leaves room to spare without refusing small jobs in small
// control groups (a job with a 70 MB peak in a 110 MB group).
constexpr std::uint64_t kMemoryReserve = 16ull * 1024 * 1024;

// How often a searching thread asks the events whether to stop.
constexpr long long kStopPollNanoseconds = 1'000'000;

constexpr std::uint64_t kMebibyte = 1024 * 1024;

// How many expressions, or how many bytes of compiled code, may pass between
// two looks at the memory left and at a stop request. A look reads a dozen
// system files, too much for each of a million short expressions; counting
// the bytes as well makes sure that a few huge word lists, each compiled
// into megabytes, are each measured (the look after the last expression
// included).
constexpr std::size_t kCompileCheckInterval = 1024;
constexpr std::uint64_t kCompileCheckBytes = 4 * kMebibyte;

// The end of a search that something escaping a thread's work ended: what,
// the exception's text, or null when memory ran out. Never throws: where
// even the wording runs out of memory, the end says so in its fixed text.
SearchEnd failure_end(const char* what) noexcept {
  if (what == nullptr) return SearchEnd::out_of_memory();
  try {
    return SearchEnd::failed(std::string("The search failed: ") + what);
  } catch (...) {
    return SearchEnd::out_of_memory();
  }
}

// ---------------------------------------------------------------------------
// Compiling the pattern set

// An expression compiled once for the whole search; an invalid one keeps its
// reason, because it is reported again for every file. A Regex is immutable,
// so all threads share these.
struct CompiledExpression {
  const std::string* source;
  Result<Regex> regex;
  std::size_t index;  // in the whole set, as the prefilter counts
};

struct CompiledLabel {
  const std::string* label;
  std::vector<CompiledExpression> expressions;
};

struct CompiledPatternSet {
  std::vector<CompiledLabel> labels;
  std::optional<Prefilter> prefilter;
  std::optional<SearchEnd> end;  // the search ends here: stopped, or the set does not fit in memory
};

// The prefilter's database counts against the memory left like the
// expressions; where it does not fit, the search goes without it.
void add_prefilter(const SearchRequest& request, std::uint64_t compiled_bytes, CompiledPatternSet& set) {
  std::vector<std::string_view> sources;
  for (const CompiledLabel& label : set.labels) {
    for (const CompiledExpression& expression : label.expressions) sources.push_back(*expression.source);
  }
  Prefilter prefilter = Prefilter::build(sources, request.case_sensitive);
  if (prefilter.served_count() == 0) return;
  const std::optional<std::uint64_t> available = request.available_memory();
  if (available && compiled_bytes + prefilter.memory_bytes() + kMemoryReserve > *available) return;
  set.prefilter.emplace(std::move(prefilter));
}

// Compiled expressions take memory (a few kilobytes each, far more for a
// long word list), and a pattern set may hold millions. What those compiled
// so far took, projected over the rest, must fit in what is left: the search
// then fails before it compiles what cannot fit, not when the system ends
// it. Memory running out inside the engine ends the search as a failure
// (bad_alloc), never as an invalid expression.
CompiledPatternSet compile_pattern_set(const SearchRequest& request, const std::function<bool()>& stop_requested) {
  std::size_t total = 0;
  for (const auto& [label, expressions] : request.pattern_set) total += expressions.size();
  CompiledPatternSet set;
  set.labels.reserve(request.pattern_set.size());
  std::size_t compiled = 0;
  std::uint64_t compiled_bytes = 0;
  std::size_t unchecked_expressions = 0;
  std::uint64_t unchecked_bytes = 0;
  // False once the search must end: stopped, or out of room.
  const auto room_for_the_rest = [&] {
    unchecked_expressions = 0;
    unchecked_bytes = 0;
    if (stop_requested()) {
      set.end = SearchEnd::stopped();
      return false;
    }
    const std::uint64_t projected = compiled_bytes / compiled * (total - compiled);
    const std::optional<std::uint64_t> available = request.available_memory();
    if (!available || projected + kMemoryReserve <= *available) return true;
    set.end = SearchEnd::failed("the pattern set needs more memory than is available: its " + std::to_string(total) +
                                " expressions take about " +
                                std::to_string((compiled_bytes + projected) / kMebibyte) + " MB compiled, and " +
                                std::to_string(*available / kMebibyte) + " MB are left");
    return false;
  };
  for (const auto& [label, expressions] : request.pattern_set) {
    CompiledLabel compiled_label{&label, {}};
    compiled_label.expressions.reserve(expressions.size());
    for (const std::string& expression : expressions) {
      Result<Regex> regex = Regex::compile(expression, request.case_sensitive);
      const std::uint64_t bytes = (regex ? regex.value().memory_bytes() : 0) + expression.size();
      compiled_label.expressions.push_back({&expression, std::move(regex), compiled});
      ++compiled;
      compiled_bytes += bytes;
      ++unchecked_expressions;
      unchecked_bytes += bytes;
      const bool check = compiled == total || unchecked_expressions >= kCompileCheckInterval ||
                         unchecked_bytes >= kCompileCheckBytes;
      if (check && !room_for_the_rest()) return set;
    }
    set.labels.push_back(std::move(compiled_label));
  }
  if (request.prefilter) add_prefilter(request, compiled_bytes, set);
  return set;
}

// ---------------------------------------------------------------------------
// Searching

// The processor time the calling thread has used, in nanoseconds.
long long thread_cpu_nanoseconds() {
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return time.tv_sec * 1'000'000'000LL + time.tv_nsec;
}

// How long one expression may take over one file (MatchTimeBudget), in the
// searching thread's own processor time. Built and asked on that thread.
class MatchDeadline {
 public:
  MatchDeadline(const MatchTimeBudget& budget, std::size_t text_bytes)
      : started_(thread_cpu_nanoseconds()),
        budget_(budget.grace_nanoseconds + static_cast<long long>(text_bytes >> 20) * budget.nanoseconds_per_mebibyte),
        looked_at_(coarse_now_nanoseconds()) {}

  // Asked before every match call, which an expression that matches
  // everywhere makes millions of times. The thread's processor clock is a
  // system call (a few hundred nanoseconds), so it is read only when the
  // coarse wall clock (a few nanoseconds) shows kLookInterval gone by; the
  // budget is seconds, so hearing it a few milliseconds late is plenty.
  bool passed() {
    if (passed_) return true;
    const long long now = coarse_now_nanoseconds();
    if (now - looked_at_ < kLookInterval) return false;
    looked_at_ = now;
    passed_ = thread_cpu_nanoseconds() - started_ > budget_;
    return passed_;
  }
  bool has_passed() const { return passed_; }
  // The processor time truly spent, in whole seconds: the searcher hears the
  // deadline between calls, a little after it passed.
  long long seconds_spent() const {
    return (thread_cpu_nanoseconds() - started_ + kNanosecondsPerSecond / 2) / kNanosecondsPerSecond;
  }

 private:
  static constexpr long long kNanosecondsPerSecond = 1'000'000'000;
  static constexpr long long kLookInterval = 5'000'000;
  long long started_;
  long long budget_;
  long long looked_at_;
  bool passed_ = false;
};

unsigned pool_size(const SearchRequest& request) {
  if (request.threads > 0) return request.threads;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&cpus));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// One search over all files. Threads take work in this order: a label of the
// earliest file already read, else the next file to read (at most one file
// per thread ahead of the earliest one not yet posted, which bounds the
// memory of finished files waiting for their turn). A file is posted when it
// and every file before it are done, by whichever thread finishes it last.
//
// All bookkeeping sits under one mutex; the work itself (reading, decoding,
// matching) runs outside it. Events are called under it, so never from two
// threads at once.
class ParallelSearch {
 public:
  ParallelSearch(const SearchRequest& request, SearchEvents& events, std::vector<CompiledLabel> labels,
                 std::optional<Prefilter> prefilter)
      : request_(request),
        events_(events),
        labels_(std::move(labels)),
        prefilter_(std::move(prefilter)),
        files_(request.corpus.size()),
        threads_(pool_size(request)),
        read_reservations_(request.available_memory) {}

  // Returns how the search ended; every thread it started has ended.
  SearchEnd run() {
    {
      std::lock_guard lock(mutex_);
      if (events_.stop_requested()) return SearchEnd::stopped();
      post_invalid_expressions();
      if (files_.empty()) {
        finish_with_completion();
        return std::move(*end_);
      }
      events_.post(ProgressNotice{0.0});
    }
    {
      HelperThreads helpers(*this);
      helpers.start(threads_ - 1);
      work_guarded();
    }
    std::lock_guard lock(mutex_);
    return end_ ? std::move(*end_) : SearchEnd::out_of_memory();
  }

 private:
  // The pool's other threads, joined on every way out of the scope that
  // started them (the search told to end first, so that none waits for work).
  class HelperThreads {
   public:
    explicit HelperThreads(ParallelSearch& search) : search_(search) {}
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;
    ~HelperThreads() {
      if (threads_.empty()) return;
      search_.stop_all();
      for (std::thread& thread : threads_) thread.join();
    }

    // Fewer threads than asked (the system refuses one, or memory runs out)
    // is slower, not wrong.
    void start(std::size_t count) noexcept {
      try {
        threads_.reserve(count);
        for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { search_.work_guarded(); });
      } catch (const std::system_error&) {
      } catch (const std::bad_alloc&) {
      }
    }

   private:
    ParallelSearch& search_;
    std::vector<std::thread> threads_;
  };

 private:
  // Under the mutex. Once per search, so the window can list them however
  // many files repeat them on standard output.
  void post_invalid_expressions() {
    InvalidExpressionsNotice invalid;
    for (const CompiledLabel& label : labels_) {
      for (const CompiledExpression& expression : label.expressions) {
        if (!expression.regex) {
          invalid.expressions.push_back({*label.label, *expression.source, expression.regex.failure()});
        }
      }
    }
    if (!invalid.expressions.empty()) events_.post(std::move(invalid));
  }

  struct LabelOutcome {
    SpanList spans;  // kept only for MatchKeeping::spans
    std::uint64_t count = 0;
    std::vector<std::string> lines;  // "Regex error ..." lines, in expression order
    std::optional<Failure> failure;
    bool stopped = false;
  };

  struct FileJob {
    enum class Stage { waiting, reading, searching, gathering_words, done };
    Stage stage = Stage::waiting;
    std::shared_ptr<FileSearchResult> result;  // from reading on
    std::optional<Failure> failure;            // reading failed
    bool stopped = false;
    std::vector<LabelOutcome> labels;
    // By expression index: where the prefilter says matches may end.
    std::vector<std::optional<MatchEndCandidates>> candidates;
    std::size_t next_label = 0;
    std::size_t running_labels = 0;
    bool words_claimed = false;  // the task that gathers its words has been handed out
    // Labels after a failed one are not searched: the file's failure is its
    // first failing label's.
    std::atomic<std::size_t> first_failed_label{std::numeric_limits<std::size_t>::max()};
  };

  struct Task {
    enum class Kind { read, search_label, gather_words } kind;
    std::size_t file;
    std::size_t label = 0;
  };

  // The top of every thread of the pool: whatever escapes the work (memory
  // running out while a notice is built or posted) ends the search with a
  // failure instead of the process.
  void work_guarded() noexcept {
    try {
      work();
    } catch (const std::bad_alloc&) {
      fail_from_thread(nullptr);
    } catch (const std::exception& error) {
      fail_from_thread(error.what());
    } catch (...) {
      fail_from_thread("an unknown error");
    }
  }

  // what: the exception's text, or null when memory ran out.
  void fail_from_thread(const char* what) noexcept {
    SearchEnd end = failure_end(what);
    std::lock_guard lock(mutex_);
    end_with(std::move(end));
  }

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      std::optional<Task> task;
      changed_.wait(lock, [&] { return finished_.load() || (task = next_task()).has_value(); });
      if (finished_.load()) return;
      lock.unlock();
      switch (task->kind) {
        case Task::Kind::read:
          read_file(task->file);
          break;
        case Task::Kind::search_label:
          search_label(task->file, task->label);
          break;
        case Task::Kind::gather_words:
          gather_words(task->file);
          break;
      }
      lock.lock();
    }
  }

  // Under the mutex.
  std::optional<Task> next_task() {
    for (std::size_t f = next_to_post_; f < next_file_; ++f) {
      FileJob& file = files_[f];
      if (file.stage == FileJob::Stage::searching && label_claimable(file)) {
        ++file.running_labels;
        return Task{Task::Kind::search_label, f, file.next_label++};
      }
      if (file.stage == FileJob::Stage::gathering_words && !file.words_claimed) {
        file.words_claimed = true;
        return Task{Task::Kind::gather_words, f};
      }
    }
    if (next_file_ < files_.size() && next_file_ < next_to_post_ + threads_ && next_file_ <= failed_file_) {
      files_[next_file_].stage = FileJob::Stage::reading;
      return Task{Task::Kind::read, next_file_++};
    }
    return std::nullopt;
  }

  static bool label_claimable(const FileJob& file) {
    return file.next_label < file.labels.size() && file.next_label < file.first_failed_label.load();
  }

  // True when the work on file is no longer wanted: the search ended, the
  // events ask to stop, or an earlier file failed. poll_time is the caller's
  // own, so that the events are asked only every kStopPollNanoseconds.
  bool abandoned(std::size_t file, long long& poll_time) {
    if (finished_.load(std::memory_order_relaxed) || file > failed_file_.load(std::memory_order_relaxed)) return true;
    const long long now = coarse_now_nanoseconds();
    if (now - poll_time < kStopPollNanoseconds) return false;
    poll_time = now;
    std::lock_guard lock(mutex_);
    if (events_.stop_requested()) end_with(SearchEnd::stopped());
    return finished_.load();
  }

  void read_file(std::size_t index) {
    const auto& [file_name, path] = request_.corpus[index];
    long long poll_time = 0;
    std::shared_ptr<FileSearchResult> result;
    std::vector<std::optional<MatchEndCandidates>> candidates;
    std::optional<Failure> failure;
    bool stopped = false;
    try {
      // Beyond four bytes per code point of the span limit even a text of
      // four-byte characters could not be searched.
      const ReadLimits limits{4 * std::uint64_t{kMaxTextLength}, [&] { return abandoned(index, poll_time); },
                              &read_reservations_};
      // Taken before the read, so that a change during it shows as one later.
      const std::int64_t modified = modification_nanoseconds(path).value_or(0);
      Result<std::string> bytes = read_whole_file(path, limits);
      if (!bytes) {
        if (abandoned(index, poll_time)) {
          stopped = true;
        } else {
          failure = Failure{bytes.failure()};
        }
      } else {
        const FileFingerprint fingerprint{bytes.value().size(), modified, content_hash(bytes.value())};
        DecodedCorpus decoded = decode_corpus_bytes(std::move(bytes.value()), request_.encoding,
                                                    [&] { return abandoned(index, poll_time); });
        if (decoded.stopped) {
          stopped = true;
        } else {
          auto text = std::make_shared<const CorpusText>(std::move(decoded.utf8));
          if (text->length() > kMaxTextLength) {
            failure = Failure{"File too long to search: " + path + " has more than " +
                              std::to_string(kMaxTextLength) + " characters"};
          } else {
            result = std::make_shared<FileSearchResult>();
            result->file_name = file_name;
            result->path = path;
            result->fingerprint = fingerprint;
            result->text = std::move(text);
            result->words = result->text->words();
            result->length = result->text->length();
            result->decoding = decoded.outcome;
            result->counts.reserve(labels_.size());
            if (request_.keeping == MatchKeeping::spans) result->spans.reserve(labels_.size());
            if (prefilter_) candidates = prefilter_->scan(result->text->utf8());
          }
        }
      }
    } catch (const std::bad_alloc&) {
      result.reset();
      failure = Failure{"Not enough memory to search " + path};
    } catch (const std::exception& error) {
      result.reset();
      failure = Failure{"Search of " + path + " failed: " + error.what()};
    }

    std::lock_guard lock(mutex_);
    FileJob& file = files_[index];
    file.result = std::move(result);
    file.candidates = std::move(candidates);
    file.failure = std::move(failure);
    file.stopped = stopped;
    if (file.failure || file.stopped) {
      file_done(index);
    } else if (labels_.empty()) {
      labels_done(index);
    } else {
      file.labels.resize(labels_.size());
      file.stage = FileJob::Stage::searching;
    }
    changed_.notify_all();
  }

  void search_label(std::size_t index, std::size_t label_index) {
    FileJob& file = files_[index];
    LabelOutcome outcome;
    try {
      outcome = search_label_unguarded(index, label_index);
    } catch (const std::bad_alloc&) {
      outcome = {};
      outcome.failure = Failure{"Not enough memory to search " + request_.corpus[index].second};
    } catch (const std::exception& error) {
      outcome = {};
      outcome.failure = Failure{"Search of " + request_.corpus[index].second + " failed: " + error.what()};
    }

    std::lock_guard lock(mutex_);
    if (outcome.failure) {
      if (label_index < file.first_failed_label.load()) file.first_failed_label.store(label_index);
      mark_failed(index);
    }
    stored_spans_ += outcome.spans.size();
    file.labels[label_index] = std::move(outcome);
    --file.running_labels;
    if (file.running_labels == 0 && !label_claimable(file)) labels_done(index);
    changed_.notify_all();
  }

  // Under the mutex: every label of file index has been searched (or will
  // not be). Its words are gathered next when the request asks for them and
  // nothing went wrong; a failed or stopped file is done as it is.
  void labels_done(std::size_t index) {
    FileJob& file = files_[index];
    const bool label_failed = file.first_failed_label.load() < file.labels.size();
    const bool label_stopped =
        std::any_of(file.labels.begin(), file.labels.end(), [](const LabelOutcome& label) { return label.stopped; });
    if (!request_.words.any() || label_failed || label_stopped || finished_.load()) return file_done(index);
    file.stage = FileJob::Stage::gathering_words;
  }

  void gather_words(std::size_t index) {
    FileJob& file = files_[index];  // its result and label outcomes are fixed while its words are gathered
    std::optional<Failure> failure;
    try {
      std::vector<const SpanList*> spans_by_label;
      spans_by_label.reserve(file.labels.size());
      for (const LabelOutcome& label : file.labels) spans_by_label.push_back(&label.spans);
      file.result->gathered = std::make_shared<const FileWords>(
          gather_file_words(*file.result->text, spans_by_label, request_.words,
                            request_.case_sensitive ? TypeCase::as_written : TypeCase::folded));
    } catch (const std::bad_alloc&) {
      failure = Failure{"Not enough memory to count the words of " + request_.corpus[index].second};
    }
    std::lock_guard lock(mutex_);
    if (failure) file.failure = std::move(failure);
    file_done(index);
    changed_.notify_all();
  }

  // The storing sink's policy: a span list may grow only while the memory
  // left allows it.
  std::optional<Failure> check_span_growth(std::size_t bytes, std::size_t spans) {
    const std::optional<std::uint64_t> available = request_.available_memory();
    if (!available || bytes + kMemoryReserve <= *available) return std::nullopt;
    std::lock_guard lock(mutex_);
    return Failure{"the search needs more memory than is available: " + std::to_string(stored_spans_ + spans) +
                   " spans so far"};
  }

  LabelOutcome search_label_unguarded(std::size_t index, std::size_t label_index) {
    FileJob& file = files_[index];  // its result is fixed while labels run
    const std::string& text = file.result->text->utf8();
    const std::string& file_name = request_.corpus[index].first;
    LabelOutcome outcome;
    long long poll_time = 0;
    const auto label_abandoned = [&] {
      return label_index > file.first_failed_label.load(std::memory_order_relaxed) || abandoned(index, poll_time);
    };
    SpanCollector collector(outcome.spans, [&](std::size_t bytes, std::size_t spans) {
      return check_span_growth(bytes, spans);
    });
    MatchCounter counter;
    const bool keep_spans = request_.keeping == MatchKeeping::spans || request_.words.needs_spans_of(label_index);
    for (const CompiledExpression& expression : labels_[label_index].expressions) {
      if (label_abandoned()) {
        outcome.stopped = true;
        return outcome;
      }
      if (!expression.regex) {
        outcome.lines.push_back("Regex error for pattern '" + *expression.source + "': " + expression.regex.failure());
        continue;
      }
      MatchDeadline deadline(request_.time_budget, text.size());
      TextSearchOptions options;
      options.should_stop = [&] { return label_abandoned() || deadline.passed(); };
      if (expression.index < file.candidates.size() && file.candidates[expression.index]) {
        options.candidates = &*file.candidates[expression.index];
      }
      TextSearchEnd end = keep_spans ? search_text(expression.regex.value(), text, collector, options)
                              : search_text(expression.regex.value(), text, counter, options);
      if (end.reason == TextSearchEnd::Reason::sink_stopped) {
        outcome.failure = std::move(end.failure);
        return outcome;
      }
      std::optional<Failure> failure = std::move(end.failure);
      if (!failure && deadline.has_passed()) {
        failure = Failure{"matching gave up after " + std::to_string(deadline.seconds_spent()) +
                          " seconds; the expression is too slow for this text (nested or "
                          "overlapping repetitions are the usual cause)"};
      }
      if (failure) {
        outcome.failure = Failure{"Pattern '" + *expression.source + "' failed on file " + file_name + ": " +
                                  failure->description};
        return outcome;
      }
    }
    // The last expression may have been cut short by a stop.
    if (label_abandoned()) outcome.stopped = true;
    outcome.count = keep_spans ? outcome.spans.size() : counter.count();
    // Growth leaves up to half the capacity unused. Only touched pages cost
    // memory, so the peak while growing or shrinking stays near 16 bytes per
    // span; afterwards the list holds 8.
    outcome.spans.shrink_to_fit();
    return outcome;
  }

  // Under the mutex: file index has all it will get. Posts it, and the files
  // after it that were waiting for it.
  void file_done(std::size_t index) {
    FileJob& file = files_[index];
    file.stage = FileJob::Stage::done;
    if (file.failure) mark_failed(index);
    while (!finished_.load() && next_to_post_ < files_.size() && files_[next_to_post_].stage == FileJob::Stage::done) {
      post_file(next_to_post_++);
    }
  }

  // Under the mutex.
  void post_file(std::size_t index) {
    FileJob& file = files_[index];
    if (file.stopped || events_.stop_requested()) return end_with(SearchEnd::stopped());
    if (file.failure) return finish_with_failure(std::move(file.failure->description));
    FileSearchResult& result = *file.result;
    keep_types_within_budget(result);
    const bool keep_lines = request_.keeping == MatchKeeping::spans && fits_in_budget(file);
    for (std::size_t l = 0; l < file.labels.size(); ++l) {
      LabelOutcome& label = file.labels[l];
      for (const std::string& line : label.lines) events_.write_output_line(line);
      if (label.failure) return finish_with_failure(std::move(label.failure->description));
      if (label.stopped) return end_with(SearchEnd::stopped());
      const std::string& name = *labels_[l].label;
      result.counts.assign(name, label.count);
      if (keep_lines) result.spans.assign(name, std::make_shared<const SpanList>(std::move(label.spans)));
    }
    if (!keep_lines) result.text.reset();
    file.labels.clear();
    file.candidates = {};
    events_.post(FileFinishedNotice{std::shared_ptr<const FileSearchResult>(std::move(file.result))});
    if (index + 1 == files_.size()) return finish_with_completion();
    if (events_.stop_requested()) return end_with(SearchEnd::stopped());
    events_.post(ProgressNotice{static_cast<double>(index + 1) / static_cast<double>(files_.size()) * 100.0});
  }

  // Under the mutex, in file order: the file's own types stay while they fit
  // in what is left of the budget, which they then take; beyond it they go,
  // merged first into the corpus's.
  void keep_types_within_budget(FileSearchResult& result) {
    if (request_.kept_lines_budget == kUnbounded || !result.gathered || !result.gathered->types) return;
    const TypeCounts& types = *result.gathered->types;
    corpus_types_.merge(types);
    const std::uint64_t bytes = types.memory_bytes();
    if (bytes <= request_.kept_lines_budget - kept_lines_bytes_) {
      kept_lines_bytes_ += bytes;
      return;
    }
    auto without_types = std::make_shared<FileWords>(*result.gathered);
    without_types->types.reset();
    result.gathered = std::move(without_types);
    some_types_let_go_ = true;
  }

  // Under the mutex, in file order: whether file's text and spans fit in
  // what is left of the budget, which they then take.
  bool fits_in_budget(const FileJob& file) {
    std::uint64_t bytes = file.result->text->utf8().size();
    for (const LabelOutcome& label : file.labels) bytes += label.spans.size() * sizeof(MatchSpan);
    if (bytes > request_.kept_lines_budget - kept_lines_bytes_) return false;
    kept_lines_bytes_ += bytes;
    return true;
  }

  // Under the mutex: file index will end the search, so later files need
  // no more work.
  void mark_failed(std::size_t index) {
    if (index < failed_file_.load()) failed_file_.store(index);
  }

  // Under the mutex. The completion is recorded only once the last progress
  // is out: where posting it runs out of memory, the thread's failure ends
  // the search instead.
  void finish_with_completion() {
    if (some_types_let_go_) {
      events_.post(CorpusTypesNotice{std::make_shared<const TypeCounts>(std::move(corpus_types_))});
    }
    events_.post(ProgressNotice{100.0});
    end_with(SearchEnd::completed());
  }

  void finish_with_failure(std::string description) { end_with(SearchEnd::failed(std::move(description))); }

  // Under the mutex: the first end told is the search's; every thread then
  // leaves its work.
  void end_with(SearchEnd end) noexcept {
    if (!end_) end_ = std::move(end);
    stop_all();
  }

  void stop_all() noexcept {
    finished_.store(true);
    changed_.notify_all();
  }

  const SearchRequest& request_;
  SearchEvents& events_;
  const std::vector<CompiledLabel> labels_;
  const std::optional<Prefilter> prefilter_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<FileJob> files_;
  const std::size_t threads_;
  std::size_t next_file_ = 0;     // the next file to read
  std::size_t next_to_post_ = 0;  // the earliest file not yet posted
  std::uint64_t stored_spans_ = 0;
  std::uint64_t kept_lines_bytes_ = 0;  // texts, spans and types kept so far, within request_.kept_lines_budget
  TypeCounts corpus_types_;             // every file's types so far, while the budget is bounded
  bool some_types_let_go_ = false;
  std::optional<SearchEnd> end_;  // the first end told
  // The files being read ahead at once share what memory is available.
  MemoryReservations read_reservations_;
  // Read without the mutex by searching threads, written under it.
  std::atomic<bool> finished_{false};
  std::atomic<std::size_t> failed_file_{std::numeric_limits<std::size_t>::max()};
};

SearchEnd search_unguarded(const SearchRequest& request, SearchEvents& events) {
  CompiledPatternSet compiled = compile_pattern_set(request, [&events] { return events.stop_requested(); });
  if (compiled.end) return std::move(*compiled.end);
  return ParallelSearch(request, events, std::move(compiled.labels), std::move(compiled.prefilter)).run();
}

// Posts the search's end when the search leaves its scope, whichever way;
// until told otherwise the end is a failure for want of memory, which needs
// no memory to tell.
class SearchEndGuard {
 public:
  explicit SearchEndGuard(SearchEvents& events) : events_(events) {}
  SearchEndGuard(const SearchEndGuard&) = delete;
  SearchEndGuard& operator=(const SearchEndGuard&) = delete;
  ~SearchEndGuard() {
    try {
      events_.post(SearchNotice{std::move(end)});
    } catch (...) {
      // Nothing is left to tell it with (search_corpus).
    }
  }

  SearchEnd end = SearchEnd::out_of_memory();

 private:
  SearchEvents& events_;
};

}  // namespace

PatternSetCheck check_pattern_set(const SearchRequest& request, const std::function<bool()>& stop_requested) {
  PatternSetCheck check;
  try {
    CompiledPatternSet compiled = compile_pattern_set(request, stop_requested);
    check.cut_short = std::move(compiled.end);
    if (check.cut_short) return check;
    for (const CompiledLabel& label : compiled.labels) {
      for (const CompiledExpression& expression : label.expressions) {
        if (!expression.regex) {
          check.invalid.push_back({*label.label, *expression.source, expression.regex.failure()});
        }
      }
    }
  } catch (const std::bad_alloc&) {
    check.invalid.clear();
    check.cut_short = SearchEnd::out_of_memory();
  }
  return check;
}

void search_corpus(const SearchRequest& request, SearchEvents& events) noexcept {
  SearchEndGuard guard(events);
  try {
    guard.end = search_unguarded(request, events);
  } catch (const std::bad_alloc&) {
    guard.end = SearchEnd::out_of_memory();
  } catch (const std::exception& error) {
    guard.end = failure_end(error.what());
  } catch (...) {
    guard.end = failure_end("an unknown error");
  }
}

}  // namespace quorvel
