// The corpus search: one background worker per search (which searches on a
// pool of threads of its own), and the GUI-thread side that starts it and
// installs what it finds.
//
// Design (who writes AnalysisState): the worker never touches the state. It
// builds each file's outputs privately (FileSearchResult) and posts them with
// its notices; SearchController, on the GUI thread, installs each file when
// its notice runs there. The GUI thread is therefore the only writer and the
// only reader, and nothing can be seen half-built. A new search makes the
// earlier worker stop and drops its late notices, so two searches never
// write the outputs at once.
//
// Closing the window while a worker runs is safe because the worker shares
// ownership of everything it touches (its request copy, its sink, the poster,
// its stop flag) and reaches the controller only through a token that the
// controller's destructor clears, on the GUI thread that runs the notices.
//
// The core knows no event loop: the window adapts NoticePoster to Qt's, the
// probe to a queue of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/search/analysis_state.h"

namespace quorvel {

// The snapshot of the inputs that one search reads, taken on the GUI thread.
struct SearchRequest {
  std::vector<std::pair<std::string, std::vector<std::string>>> pattern_set;  // label, expressions
  std::vector<std::pair<std::string, std::string>> corpus;                  // file name, path
  std::string encoding_choice = "UTF-8";                                    // "UTF-8" or "ANSI"
  bool case_sensitive = false;                                              // the "Case" box
  unsigned threads = 0;  // threads that search at once; 0: one per processor this process may use
};

SearchRequest make_search_request(const AnalysisState& state, std::string encoding_choice,
                                  bool case_sensitive);

// What the worker posts, in order.
struct ProgressNotice {
  double value;  // 0 to 100
};
struct FileFinishedNotice {  // one file's outputs, ready to install
  std::shared_ptr<const FileSearchResult> file;
};
struct CompletionNotice {};
// The expressions that do not compile, posted once before the first file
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

// The worker's only way out. Called on the worker thread.
class SearchSink {
 public:
  virtual ~SearchSink() = default;
  virtual void post(SearchNotice notice) = 0;
  // True once the worker's results are no longer wanted (a newer search
  // started, or the window is gone); the worker then returns early.
  virtual bool stop_requested() const = 0;
  // One standard-output line ("Regex error for pattern '…': …"), without its
  // line break.
  virtual void write_output_line(const std::string& line) = 0;
};

// The whole body of the worker thread: reads, decodes and searches every file
// of the request, posting progress, each file's outputs, and the completion
// or the failure, in file order.
//
// Files, and the labels within a file, are searched on a pool of threads
// that lives for this call; the notices come out as from one thread going
// through the files in order. The sink is called from the pool's threads,
// but never from two at once.
void _perform_search_and_index(const SearchRequest& request, SearchSink& sink);

// Runs a callable on the GUI thread, after those posted before it. Called on
// the worker thread; must stay usable after the window is gone (dropping the
// callables then).
class NoticePoster {
 public:
  virtual ~NoticePoster() = default;
  virtual void post(std::function<void()> task) = 0;
};

// What the GUI thread does with a notice, after the state is up to date.
class SearchObserver {
 public:
  virtual ~SearchObserver() = default;
  virtual void on_progress(double value) = 0;
  virtual void on_complete() = 0;
  virtual void on_failure(const std::string& description) = 0;
  // Optional: the window lists these; the probe keeps to its three notices.
  virtual void on_invalid_expressions(const std::vector<InvalidExpression>& /*expressions*/) {}
};

// Where the workers' standard-output lines go (standard output unless a test
// says otherwise). A search that replaces another may overlap it for a
// moment, so lines are written whole, one at a time.
class OutputLineWriter {
 public:
  using WriteLine = std::function<void(const std::string& line)>;
  OutputLineWriter();  // standard output, flushed after every line
  explicit OutputLineWriter(WriteLine write_line);

  void write(const std::string& line);

 private:
  std::mutex mutex_;
  WriteLine write_line_;
};

// The GUI-thread side of searches. Lives as long as the window; state and
// observer must outlive it.
class SearchController {
 public:
  SearchController(AnalysisState& state, SearchObserver& observer, std::shared_ptr<NoticePoster> poster,
                   std::shared_ptr<OutputLineWriter> output = std::make_shared<OutputLineWriter>());
  ~SearchController();  // tells a running worker to stop; its late notices are dropped
  SearchController(const SearchController&) = delete;
  SearchController& operator=(const SearchController&) = delete;

  // Empties the outputs and starts a detached worker for request. A search
  // that is still running is told to stop, and nothing it posts from now on
  // is applied.
  void start(SearchRequest request);

  // Tells a running search to stop and drops its later notices; the files
  // it finished stay installed, as after a failure. Does nothing when no
  // search runs.
  void stop();

  bool running() const;

 private:
  class WorkerSink;
  void apply(std::uint64_t generation, const SearchNotice& notice);

  AnalysisState& state_;
  SearchObserver& observer_;
  std::shared_ptr<NoticePoster> poster_;
  std::shared_ptr<OutputLineWriter> output_;
  std::shared_ptr<std::atomic<bool>> stop_current_;  // the running worker's stop flag
  std::uint64_t generation_ = 0;
  bool running_ = false;
  std::shared_ptr<SearchController*> self_;  // cleared on destruction; posted tasks check it
};

}  // namespace quorvel
