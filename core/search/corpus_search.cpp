#include "core/search/corpus_search.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <limits>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "core/io/corpus_text.h"
#include "core/base/failure.h"
#include "core/io/file_io.h"
#include "core/io/memory_budget.h"
#include "core/regex/regex_engine.h"

namespace quorvel {

SearchRequest make_search_request(const AnalysisState& state, std::string encoding_choice,
                                  bool case_sensitive) {
  SearchRequest request;
  request.pattern_set.assign(state.patterns.begin(), state.patterns.end());
  request.corpus.assign(state.corpus_file_paths.begin(), state.corpus_file_paths.end());
  request.encoding_choice = std::move(encoding_choice);
  request.case_sensitive = case_sensitive;
  return request;
}

namespace {

// ---------------------------------------------------------------------------
// The worker

// An expression compiled once for the whole search; an invalid one keeps its
// reason, because it is reported again for every file. A Regex is immutable,
// so all threads share these.
struct CompiledExpression {
  const std::string* source;
  Result<Regex> regex;
};

struct CompiledLabel {
  const std::string* label;
  std::vector<CompiledExpression> expressions;
};

std::vector<CompiledLabel> compile_pattern_set(const SearchRequest& request) {
  std::vector<CompiledLabel> labels;
  labels.reserve(request.pattern_set.size());
  for (const auto& [label, expressions] : request.pattern_set) {
    CompiledLabel compiled{&label, {}};
    compiled.expressions.reserve(expressions.size());
    for (const std::string& expression : expressions) {
      compiled.expressions.push_back({&expression, Regex::compile(expression, request.case_sensitive)});
    }
    labels.push_back(std::move(compiled));
  }
  return labels;
}

long long coarse_now_nanoseconds() {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &time);
  return time.tv_sec * 1'000'000'000LL + time.tv_nsec;
}

// How long one expression may take over one file. PCRE2's limits bound each
// match attempt, not the sum of them, so an expression that is slow at every
// position ((?:\w+\s)+\d, say) would otherwise run for hours. Real
// expressions run at tens of megabytes per second or more; one that falls
// below a megabyte per second, after a grace period, is treated as runaway.
class MatchBudget {
 public:
  explicit MatchBudget(std::size_t text_bytes)
      : started_(coarse_now_nanoseconds()),
        deadline_(started_ + (10 + static_cast<long long>(text_bytes >> 20)) * kNanosecondsPerSecond) {}

  // Asked before every match call, which an expression that matches
  // everywhere makes millions of times: the coarse clock costs a few
  // nanoseconds, and its few milliseconds of resolution are plenty here.
  bool exhausted() {
    exhausted_ = exhausted_ || coarse_now_nanoseconds() > deadline_;
    return exhausted_;
  }
  bool was_exhausted() const { return exhausted_; }
  // The time truly spent, in whole seconds: the engine hears the deadline
  // between calls, a little after it passed.
  long long seconds_spent() const {
    return (coarse_now_nanoseconds() - started_ + kNanosecondsPerSecond / 2) / kNanosecondsPerSecond;
  }

 private:
  static constexpr long long kNanosecondsPerSecond = 1'000'000'000;
  long long started_;
  long long deadline_;
  bool exhausted_ = false;
};

// Spans are 32-bit code-point offsets, so a longer text cannot be searched.
constexpr std::size_t kMaxTextLength = Regex::kMaxTextCodePoints;

// Memory kept free for everything else the process holds while a span list
// grows.
constexpr std::uint64_t kMemoryReserve = 64ull * 1024 * 1024;

// How often a searching thread asks the sink whether to stop.
constexpr long long kStopPollNanoseconds = 1'000'000;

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
// matching) runs outside it. Sink calls are made under it, so the sink is
// never called from two threads at once.
class ParallelSearch {
 public:
  ParallelSearch(const SearchRequest& request, SearchSink& sink)
      : request_(request),
        sink_(sink),
        encoding_(encoding_from_choice(request.encoding_choice)),
        labels_(compile_pattern_set(request)),
        files_(request.corpus.size()),
        threads_(pool_size(request)) {}

  void run() {
    {
      std::lock_guard lock(mutex_);
      if (files_.empty()) {
        finish_with_completion();
        return;
      }
      if (sink_.stop_requested()) return;
      post_invalid_expressions();
      sink_.post(ProgressNotice{0.0});
    }
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < threads_; ++i) {
      try {
        helpers.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // fewer threads: slower, not wrong
      }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
  }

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
    if (!invalid.expressions.empty()) sink_.post(std::move(invalid));
  }

  struct LabelOutcome {
    SpanList spans;
    std::vector<std::string> lines;  // "Regex error ..." lines, in expression order
    std::optional<Failure> failure;
    bool stopped = false;
  };

  struct FileJob {
    enum class Stage { waiting, reading, searching, done };
    Stage stage = Stage::waiting;
    std::shared_ptr<FileSearchResult> result;  // from reading on
    std::optional<Failure> failure;            // reading failed
    bool stopped = false;
    std::vector<LabelOutcome> labels;
    std::size_t next_label = 0;
    std::size_t running_labels = 0;
    // Labels after a failed one are not searched: the file's failure is its
    // first failing label's.
    std::atomic<std::size_t> first_failed_label{std::numeric_limits<std::size_t>::max()};
  };

  struct Task {
    enum class Kind { read, search_label } kind;
    std::size_t file;
    std::size_t label = 0;
  };

  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      std::optional<Task> task;
      changed_.wait(lock, [&] { return finished_.load() || (task = next_task()).has_value(); });
      if (finished_.load()) return;
      lock.unlock();
      if (task->kind == Task::Kind::read) {
        read_file(task->file);
      } else {
        search_label(task->file, task->label);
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
  // sink asks to stop, or an earlier file failed. poll_time is the caller's
  // own, so that the sink is asked only every kStopPollNanoseconds.
  bool abandoned(std::size_t file, long long& poll_time) {
    if (finished_.load(std::memory_order_relaxed) || file > failed_file_.load(std::memory_order_relaxed)) return true;
    const long long now = coarse_now_nanoseconds();
    if (now - poll_time < kStopPollNanoseconds) return false;
    poll_time = now;
    std::lock_guard lock(mutex_);
    if (sink_.stop_requested()) stop_all();
    return finished_.load();
  }

  void read_file(std::size_t index) {
    const auto& [file_name, path] = request_.corpus[index];
    long long poll_time = 0;
    std::shared_ptr<FileSearchResult> result;
    std::optional<Failure> failure;
    bool stopped = false;
    try {
      // Beyond four bytes per code point of the span limit even a text of
      // four-byte characters could not be searched.
      const ReadLimits limits{4 * std::uint64_t{kMaxTextLength}, [&] { return abandoned(index, poll_time); },
                              &read_reservations_};
      Result<std::string> bytes = read_whole_file(path, limits);
      if (!bytes) {
        if (abandoned(index, poll_time)) {
          stopped = true;
        } else {
          failure = Failure{bytes.failure()};
        }
      } else {
        DecodedCorpus decoded = decode_corpus_bytes(std::move(bytes.value()), encoding_,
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
            result->text = std::move(text);
            result->words = result->text->words();
            result->dropped_bytes = decoded.dropped_bytes;
            result->encoding_doubt = decoded.doubt;
            result->spans.reserve(labels_.size());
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
    file.failure = std::move(failure);
    file.stopped = stopped;
    if (file.failure || file.stopped || labels_.empty()) {
      file_done(index);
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
    if (file.running_labels == 0 && !label_claimable(file)) file_done(index);
    changed_.notify_all();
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
    for (const CompiledExpression& expression : labels_[label_index].expressions) {
      if (label_abandoned()) {
        outcome.stopped = true;
        return outcome;
      }
      if (!expression.regex) {
        outcome.lines.push_back("Regex error for pattern '" + *expression.source + "': " + expression.regex.failure());
        continue;
      }
      MatchBudget budget(text.size());
      bool out_of_memory = false;
      Regex::FindOptions options;
      options.should_stop = [&] { return label_abandoned() || budget.exhausted(); };
      options.before_growth = [&](std::size_t bytes, std::size_t spans) -> std::optional<Failure> {
        const std::optional<std::uint64_t> available = available_memory_bytes();
        if (!available || bytes + kMemoryReserve <= *available) return std::nullopt;
        out_of_memory = true;
        std::lock_guard lock(mutex_);
        return Failure{"the search needs more memory than is available: " +
                       std::to_string(stored_spans_ + outcome.spans.size() + spans) + " spans so far"};
      };
      std::optional<Failure> failure = expression.regex.value().find_all(text, outcome.spans, options);
      if (out_of_memory) {
        outcome.failure = std::move(failure);
        return outcome;
      }
      if (!failure && budget.was_exhausted()) {
        failure = Failure{"matching gave up after " + std::to_string(budget.seconds_spent()) +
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
    if (file.stopped || sink_.stop_requested()) return stop_all();
    if (file.failure) return finish_with_failure(std::move(file.failure->description));
    for (std::size_t l = 0; l < file.labels.size(); ++l) {
      LabelOutcome& label = file.labels[l];
      for (const std::string& line : label.lines) sink_.write_output_line(line);
      if (label.failure) return finish_with_failure(std::move(label.failure->description));
      if (label.stopped) return stop_all();
      file.result->spans.assign(*labels_[l].label, std::make_shared<const SpanList>(std::move(label.spans)));
    }
    file.labels.clear();
    sink_.post(FileFinishedNotice{std::shared_ptr<const FileSearchResult>(std::move(file.result))});
    if (index + 1 == files_.size()) return finish_with_completion();
    if (sink_.stop_requested()) return stop_all();
    sink_.post(ProgressNotice{static_cast<double>(index + 1) / static_cast<double>(files_.size()) * 100.0});
  }

  // Under the mutex: file index will end the search, so later files need
  // no more work.
  void mark_failed(std::size_t index) {
    if (index < failed_file_.load()) failed_file_.store(index);
  }

  void finish_with_completion() {
    sink_.post(ProgressNotice{100.0});
    sink_.post(CompletionNotice{});
    stop_all();
  }

  void finish_with_failure(std::string description) {
    sink_.post(FailureNotice{std::move(description)});
    stop_all();
  }

  void stop_all() {
    finished_.store(true);
    changed_.notify_all();
  }

  const SearchRequest& request_;
  SearchSink& sink_;
  const CorpusEncoding encoding_;
  const std::vector<CompiledLabel> labels_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<FileJob> files_;
  const std::size_t threads_;
  std::size_t next_file_ = 0;     // the next file to read
  std::size_t next_to_post_ = 0;  // the earliest file not yet posted
  std::uint64_t stored_spans_ = 0;
  // The files being read ahead at once share what memory is available.
  MemoryReservations read_reservations_;
  // Read without the mutex by searching threads, written under it.
  std::atomic<bool> finished_{false};
  std::atomic<std::size_t> failed_file_{std::numeric_limits<std::size_t>::max()};
};

}  // namespace

void _perform_search_and_index(const SearchRequest& request, SearchSink& sink) {
  ParallelSearch(request, sink).run();
}

// ---------------------------------------------------------------------------
// Standard output

OutputLineWriter::OutputLineWriter()
    : write_line_([](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
      }) {}

OutputLineWriter::OutputLineWriter(WriteLine write_line) : write_line_(std::move(write_line)) {}

void OutputLineWriter::write(const std::string& line) {
  std::lock_guard lock(mutex_);
  write_line_(line);
}

// ---------------------------------------------------------------------------
// The controller

// The worker's sink. It owns (shares) everything the worker touches, so the
// window may close while the worker runs: the controller is then reached
// only through `controller`, which its destructor clears on the GUI thread,
// the same thread that runs the posted tasks that read it.
class SearchController::WorkerSink final : public SearchSink {
 public:
  WorkerSink(std::shared_ptr<NoticePoster> poster, std::shared_ptr<SearchController*> controller,
             std::uint64_t generation, std::shared_ptr<std::atomic<bool>> stop,
             std::shared_ptr<OutputLineWriter> output)
      : poster_(std::move(poster)),
        controller_(std::move(controller)),
        generation_(generation),
        stop_(std::move(stop)),
        output_(std::move(output)) {}

  void post(SearchNotice notice) override {
    poster_->post([controller = controller_, generation = generation_, notice = std::move(notice)] {
      if (*controller != nullptr) (*controller)->apply(generation, notice);
    });
  }

  bool stop_requested() const override { return stop_->load(std::memory_order_relaxed); }

  void write_output_line(const std::string& line) override { output_->write(line); }

 private:
  std::shared_ptr<NoticePoster> poster_;
  std::shared_ptr<SearchController*> controller_;
  std::uint64_t generation_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::shared_ptr<OutputLineWriter> output_;
};

SearchController::SearchController(AnalysisState& state, SearchObserver& observer,
                                   std::shared_ptr<NoticePoster> poster,
                                   std::shared_ptr<OutputLineWriter> output)
    : state_(state),
      observer_(observer),
      poster_(std::move(poster)),
      output_(std::move(output)),
      self_(std::make_shared<SearchController*>(this)) {}

SearchController::~SearchController() {
  *self_ = nullptr;
  if (stop_current_) stop_current_->store(true);
}

void SearchController::start(SearchRequest request) {
  if (stop_current_) stop_current_->store(true);
  state_.clear_outputs();
  ++generation_;
  running_ = true;
  stop_current_ = std::make_shared<std::atomic<bool>>(false);

  auto sink = std::make_shared<WorkerSink>(poster_, self_, generation_, stop_current_, output_);
  auto owned_request = std::make_shared<const SearchRequest>(std::move(request));
  try {
    std::thread([owned_request, sink] { _perform_search_and_index(*owned_request, *sink); }).detach();
  } catch (const std::system_error& error) {
    running_ = false;
    observer_.on_failure(std::string("Could not start the search: ") + error.what());
  }
}

bool SearchController::running() const { return running_; }

void SearchController::stop() {
  if (!running_) return;
  stop_current_->store(true);
  ++generation_;
  running_ = false;
}

void SearchController::apply(std::uint64_t generation, const SearchNotice& notice) {
  if (generation != generation_) return;  // a replaced search's late notice
  if (const auto* progress = std::get_if<ProgressNotice>(&notice)) {
    observer_.on_progress(progress->value);
  } else if (const auto* finished = std::get_if<FileFinishedNotice>(&notice)) {
    state_.install_file_result(*finished->file);
  } else if (std::holds_alternative<CompletionNotice>(notice)) {
    running_ = false;
    observer_.on_complete();
  } else if (const auto* failure = std::get_if<FailureNotice>(&notice)) {
    running_ = false;
    observer_.on_failure(failure->description);
  } else if (const auto* invalid = std::get_if<InvalidExpressionsNotice>(&notice)) {
    observer_.on_invalid_expressions(invalid->expressions);
  }
}

}  // namespace quorvel
