#include "core/search/search_controller.h"

#include <cstdio>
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
  pending_.clear_outputs();
  files_searched_ = 0;
  running_ = true;
  stop_current_ = std::make_shared<std::atomic<bool>>(false);

  auto events = std::make_shared<Events>(poster_, self_, generation_, stop_current_, output_);
  auto owned_request = std::make_shared<const SearchRequest>(std::move(request));
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    workers_.push_back({std::thread([owned_request, events, done] {
                          search_corpus(*owned_request, *events);
                          done->store(true);
                        }),
                        done});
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
  pending_.clear_outputs();
}

void SearchController::apply(std::uint64_t generation, const SearchNotice& notice) {
  if (generation != generation_) return;  // a replaced or stopped search's late notice
  if (const auto* progress = std::get_if<ProgressNotice>(&notice)) {
    observer_.on_progress(progress->value);
  } else if (const auto* finished = std::get_if<FileFinishedNotice>(&notice)) {
    pending_.install_file_result(*finished->file);
    ++files_searched_;
  } else if (std::holds_alternative<CompletionNotice>(notice)) {
    running_ = false;
    static_cast<SearchOutputs&>(state_) = std::move(pending_);
    pending_.clear_outputs();
    observer_.on_complete();
  } else if (const auto* failure = std::get_if<FailureNotice>(&notice)) {
    running_ = false;
    pending_.clear_outputs();
    observer_.on_failure(failure->description);
  } else if (const auto* invalid = std::get_if<InvalidExpressionsNotice>(&notice)) {
    observer_.on_invalid_expressions(invalid->expressions);
  }
}

}  // namespace quorvel
