#include "core/search/search_controller.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <system_error>
#include <utility>

namespace quorvel {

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

// The search's events. It owns (shares) everything the search touches, so
// the window may close while it runs: the controller is then reached only
// through `controller`, which its destructor clears on the GUI thread, the
// same thread that runs the posted tasks that read it.
//
// The search's end is kept, not posted, when it comes: keeping it needs no
// memory, and posting it once search_corpus has returned (with the search's
// memory given back) is retried until it goes through, so that the window
// never stays "running" after memory ran out.
class SearchController::Events final : public SearchEvents {
 public:
  Events(std::shared_ptr<NoticePoster> poster, std::shared_ptr<SearchController*> controller, std::uint64_t generation,
         std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<OutputLineWriter> output)
      : poster_(std::move(poster)),
        controller_(std::move(controller)),
        generation_(generation),
        stop_(std::move(stop)),
        output_(std::move(output)) {}

  void post(SearchNotice notice) override {
    if (auto* end = std::get_if<SearchEnd>(&notice)) {
      end_ = std::move(*end);
      return;
    }
    post_task(std::move(notice));
  }

  bool stop_requested() const override { return stop_->load(std::memory_order_relaxed); }

  void write_output_line(const std::string& line) override { output_->write(line); }

  // On the search's thread, after search_corpus returned. Gives up only
  // when the search is no longer wanted (its end would be dropped anyway).
  void post_end() noexcept {
    const SearchEnd end = end_ ? std::move(*end_) : SearchEnd::out_of_memory();
    for (;;) {
      try {
        post_task(end);
        return;
      } catch (...) {
      }
      if (stop_requested()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  // Posts notice (the end too), which may throw.
  void post_task(SearchNotice notice) {
    poster_->post([controller = controller_, generation = generation_, notice = std::move(notice)] {
      if (*controller != nullptr) (*controller)->apply(generation, notice);
    });
  }

  std::shared_ptr<NoticePoster> poster_;
  std::shared_ptr<SearchController*> controller_;
  std::uint64_t generation_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::shared_ptr<OutputLineWriter> output_;
  std::optional<SearchEnd> end_;
};

SearchController::SearchController(AnalysisState& state, SearchObserver& observer,
                                   std::shared_ptr<NoticePoster> poster, std::shared_ptr<OutputLineWriter> output)
    : state_(state),
      observer_(observer),
      poster_(std::move(poster)),
      output_(std::move(output)),
      self_(std::make_shared<SearchController*>(this)) {}

SearchController::~SearchController() {
  *self_ = nullptr;
  if (stop_current_) stop_current_->store(true);
  // A stopped search hears it within milliseconds (between two calls into
  // the engine, two chunks of a file, or a thousand expressions compiled).
  for (Worker& worker : workers_) worker.thread.join();
}

void SearchController::join_finished_workers() {
  std::erase_if(workers_, [](Worker& worker) {
    if (!worker.done->load()) return false;
    worker.thread.join();
    return true;
  });
}

void SearchController::start(SearchRequest request) {
  if (stop_current_) stop_current_->store(true);
  join_finished_workers();
  ++generation_;
  pending_.reset();
  files_searched_ = 0;
  running_ = true;
  try {
    pending_ = std::make_shared<SearchSnapshot>(inputs_of(request));
    stop_current_ = std::make_shared<std::atomic<bool>>(false);
    auto events = std::make_shared<Events>(poster_, self_, generation_, stop_current_, output_);
    auto owned_request = std::make_shared<const SearchRequest>(std::move(request));
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.reserve(workers_.size() + 1);  // so that a started thread is always kept, and joined
    workers_.push_back({std::thread([owned_request, events, done] {
                          search_corpus(*owned_request, *events);
                          events->post_end();
                          done->store(true);
                        }),
                        done});
  } catch (const std::system_error& error) {
    fail_to_start(error.what());
  } catch (const std::bad_alloc&) {
    fail_to_start(nullptr);
  }
}

void SearchController::fail_to_start(const char* what) noexcept {
  running_ = false;
  try {
    observer_.on_failure(what == nullptr ? std::string(kSearchOutOfMemory)
                                         : std::string("Could not start the search: ") + what);
  } catch (...) {
    // The search is not running, which is what the window shows.
  }
}

bool SearchController::running() const { return running_; }

void SearchController::stop() {
  if (!running_) return;
  stop_current_->store(true);
  ++generation_;
  running_ = false;
  pending_.reset();
}

void SearchController::apply(std::uint64_t generation, const SearchNotice& notice) {
  if (generation != generation_) return;  // a replaced or stopped search's late notice
  try {
    apply_current(notice);
  } catch (const std::bad_alloc&) {
    // Installing a file's outputs ran out of memory: the search is over.
    stop();
    try {
      observer_.on_failure(std::string(kSearchOutOfMemory));
    } catch (...) {
    }
  }
}

void SearchController::apply_current(const SearchNotice& notice) {
  if (const auto* progress = std::get_if<ProgressNotice>(&notice)) {
    observer_.on_progress(progress->value);
  } else if (const auto* finished = std::get_if<FileFinishedNotice>(&notice)) {
    pending_->add_file(finished->file);
    ++files_searched_;
  } else if (const auto* types = std::get_if<CorpusTypesNotice>(&notice)) {
    pending_->set_corpus_types(types->types);
  } else if (const auto* invalid = std::get_if<InvalidExpressionsNotice>(&notice)) {
    observer_.on_invalid_expressions(invalid->expressions);
  } else if (const auto* end = std::get_if<SearchEnd>(&notice)) {
    running_ = false;
    switch (end->kind) {
      case SearchEnd::Kind::completed:
        state_.snapshot = std::move(pending_);
        observer_.on_complete();
        break;
      case SearchEnd::Kind::failed:
        pending_.reset();
        observer_.on_failure(std::string(end->reason_text()));
        break;
      case SearchEnd::Kind::stopped:
        // Only a stop the window asked for ends a search this way, and
        // stop() has already changed the generation; kept for safety.
        pending_.reset();
        break;
    }
  }
}

}  // namespace quorvel
