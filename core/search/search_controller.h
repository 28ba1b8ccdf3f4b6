// SearchController: the window's side of searches. It runs search_corpus on
// a thread of its own and applies the notices on the GUI thread, where they
// are posted to; the files of a search gather in a snapshot of its own, which
// becomes the state's whole only when the search completes, so that after a
// Stop or a failure
// the table, the status line, the concordance and Save all still show the
// last completed search.
//
// Closing the window while a search runs is safe: the thread shares
// ownership of everything it touches (its request, its events, the poster,
// its stop flag), reaches the controller only through a token that the
// destructor clears on the GUI thread that runs the notices, and is joined
// by the destructor once told to stop.
//
// Thread safety: a controller is used on the GUI thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/search/analysis_state.h"
#include "core/search/corpus_search.h"

namespace quorvel {

// Runs a callable on the GUI thread, after those posted before it. Called on
// the search's threads; must stay usable after the window is gone (dropping
// the callables then).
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
  virtual void on_invalid_expressions(const std::vector<InvalidExpression>& /*expressions*/) {}
};

// Where the search's standard-output lines go (standard output unless a
// test says otherwise). A search that replaces another may overlap it for a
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

class SearchController {
 public:
  // state and observer must outlive the controller.
  SearchController(AnalysisState& state, SearchObserver& observer, std::shared_ptr<NoticePoster> poster,
                   std::shared_ptr<OutputLineWriter> output = std::make_shared<OutputLineWriter>());
  ~SearchController();  // tells a running search to stop, drops its late notices and joins its thread
  SearchController(const SearchController&) = delete;
  SearchController& operator=(const SearchController&) = delete;

  // Starts a search of request on a new thread. A search that is still
  // running is told to stop, and nothing it posts from now on is applied.
  void start(SearchRequest request);

  // Tells a running search to stop and drops its later notices; the state
  // keeps the last completed search. Does nothing when no search runs.
  void stop();

  bool running() const;

  // The files the newest search finished (all of them once it completed).
  std::size_t files_searched() const { return files_searched_; }

 private:
  class Events;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void apply(std::uint64_t generation, const SearchNotice& notice);
  void apply_current(const SearchNotice& notice);
  void fail_to_start(const char* what) noexcept;  // what: the error, or null when memory ran out
  void join_finished_workers();

  AnalysisState& state_;
  SearchObserver& observer_;
  std::shared_ptr<NoticePoster> poster_;
  std::shared_ptr<OutputLineWriter> output_;
  std::shared_ptr<std::atomic<bool>> stop_current_;  // the running search's stop flag
  std::uint64_t generation_ = 0;
  bool running_ = false;
  std::shared_ptr<SearchSnapshot> pending_;  // the running search's files, until it completes
  std::size_t files_searched_ = 0;
  std::shared_ptr<SearchController*> self_;  // cleared on destruction; posted tasks check it
  std::vector<Worker> workers_;              // last: joined before the rest goes
};

}  // namespace quorvel
