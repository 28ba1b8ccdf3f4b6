#include "core/corpus_search.h"

#include <cerrno>
#include <ctime>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include "core/corpus_text.h"
#include "core/failure.h"
#include "core/file_io.h"
#include "core/regex_engine.h"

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
// reason, because it is reported again for every file.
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

// How long one expression may take over one file. PCRE2's limits bound each
// match attempt, not the sum of them, so an expression that is slow at every
// position ((?:\w+\s)+\d, say) would otherwise run for hours. Real
// expressions run at tens of megabytes per second or more; one that falls
// below a megabyte per second, after a grace period, is treated as runaway.
class MatchBudget {
 public:
  explicit MatchBudget(std::size_t text_bytes)
      : allowed_seconds_(10 + static_cast<long long>(text_bytes >> 20)), deadline_(now() + allowed_seconds_ * kNanosecondsPerSecond) {}

  // Asked before every match call, which an expression that matches
  // everywhere makes millions of times: the coarse clock costs a few
  // nanoseconds, and its few milliseconds of resolution are plenty here.
  bool exhausted() {
    exhausted_ = exhausted_ || now() > deadline_;
    return exhausted_;
  }
  bool was_exhausted() const { return exhausted_; }
  long long allowed_seconds() const { return allowed_seconds_; }

 private:
  static constexpr long long kNanosecondsPerSecond = 1'000'000'000;
  static long long now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &time);
    return time.tv_sec * kNanosecondsPerSecond + time.tv_nsec;
  }

  long long allowed_seconds_;
  long long deadline_;
  bool exhausted_ = false;
};

struct Stopped {};
using FileOutcome = std::variant<std::shared_ptr<const FileSearchResult>, Failure, Stopped>;

// Spans are 32-bit code-point offsets, so a longer text cannot be searched.
constexpr std::size_t kMaxTextLength = std::numeric_limits<std::uint32_t>::max();

FileOutcome search_file(const std::string& file_name, const std::string& path,
                        const std::vector<CompiledLabel>& labels, CorpusEncoding encoding,
                        SearchSink& sink) {
  // Beyond four bytes per code point of the span limit even a text of four-byte characters could not be searched.
  const ReadLimits limits{4 * std::uint64_t{kMaxTextLength}, [&] { return sink.stop_requested(); }};
  Result<std::string> bytes = read_whole_file(path, limits);
  if (!bytes) return sink.stop_requested() ? FileOutcome{Stopped{}} : FileOutcome{Failure{bytes.failure()}};

  DecodedCorpus decoded = decode_corpus_bytes(std::move(bytes.value()), encoding);
  auto text = std::make_shared<const CorpusText>(std::move(decoded.utf8));
  if (text->length() > kMaxTextLength) {
    return Failure{"File too long to search: " + path + " has more than " +
                   std::to_string(kMaxTextLength) + " characters"};
  }

  auto result = std::make_shared<FileSearchResult>();
  result->file_name = file_name;
  result->text = text;
  result->words = count_words(text->utf8());
  result->dropped_bytes = decoded.dropped_bytes;
  result->spans.reserve(labels.size());

  for (const CompiledLabel& label : labels) {
    SpanList spans;
    for (const CompiledExpression& expression : label.expressions) {
      if (sink.stop_requested()) return Stopped{};
      if (!expression.regex) {
        sink.write_output_line("Regex error for pattern '" + *expression.source +
                               "': " + expression.regex.failure());
        continue;
      }
      MatchBudget budget(text->utf8().size());
      const auto should_stop = [&] { return sink.stop_requested() || budget.exhausted(); };
      std::optional<Failure> failure = expression.regex.value().find_all(text->utf8(), spans, should_stop);
      if (!failure && budget.was_exhausted()) {
        failure = Failure{"matching gave up after " + std::to_string(budget.allowed_seconds()) +
                          " seconds; the expression is too slow for this text (nested or "
                          "overlapping repetitions are the usual cause)"};
      }
      if (failure) {
        return Failure{"Pattern '" + *expression.source + "' failed on file " + file_name + ": " +
                       failure->description};
      }
    }
    // Growth leaves up to half the capacity unused. Only touched pages cost
    // memory, so the peak while growing or shrinking stays near 16 bytes per
    // span; afterwards the list holds 8.
    spans.shrink_to_fit();
    result->spans.assign(*label.label, std::make_shared<const SpanList>(std::move(spans)));
  }
  // The last expression may have been cut short by a stop.
  if (sink.stop_requested()) return Stopped{};
  return std::shared_ptr<const FileSearchResult>(std::move(result));
}

// Anything that escapes the search of one file (memory exhaustion above all)
// still ends the search with a failure the user can read.
FileOutcome search_file_guarded(const std::string& file_name, const std::string& path,
                                const std::vector<CompiledLabel>& labels, CorpusEncoding encoding,
                                SearchSink& sink) {
  try {
    return search_file(file_name, path, labels, encoding, sink);
  } catch (const std::bad_alloc&) {
    return Failure{"Not enough memory to search " + path};
  } catch (const std::exception& error) {
    return Failure{"Search of " + path + " failed: " + error.what()};
  }
}

}  // namespace

void _perform_search_and_index(const SearchRequest& request, SearchSink& sink) {
  const CorpusEncoding encoding = encoding_from_choice(request.encoding_choice);
  const std::vector<CompiledLabel> labels = compile_pattern_set(request);
  const std::size_t total = request.corpus.size();

  InvalidExpressionsNotice invalid;
  for (const CompiledLabel& label : labels) {
    for (const CompiledExpression& expression : label.expressions) {
      if (!expression.regex) invalid.expressions.push_back({*label.label, *expression.source, expression.regex.failure()});
    }
  }
  if (!invalid.expressions.empty()) sink.post(std::move(invalid));

  for (std::size_t i = 0; i < total; ++i) {
    if (sink.stop_requested()) return;
    sink.post(ProgressNotice{static_cast<double>(i) / static_cast<double>(total) * 100.0});
    const auto& [file_name, path] = request.corpus[i];
    FileOutcome outcome = search_file_guarded(file_name, path, labels, encoding, sink);
    if (std::holds_alternative<Stopped>(outcome)) return;
    if (auto* failure = std::get_if<Failure>(&outcome)) {
      sink.post(FailureNotice{std::move(failure->description)});
      return;
    }
    sink.post(FileFinishedNotice{std::get<std::shared_ptr<const FileSearchResult>>(std::move(outcome))});
  }
  sink.post(ProgressNotice{100.0});
  sink.post(CompletionNotice{});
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
