// LatestJob: a tab's work off the GUI thread, newest request wins. run()
// hands work to the tab's own background thread and its result to done on
// the GUI thread, unless a later run() has started meanwhile; an older job
// still queued then does not start at all. Work captures what it reads by
// value (immutable, shared data), never the tab.
//
// Thread safety: made, run and destroyed on the GUI thread; the work runs on
// the job's thread.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "ui/qt_notice_poster.h"
#include "ui/serial_runner.h"

namespace quorvel {

class LatestJob {
 public:
  // receiver is the tab: done runs on its thread while it lives.
  explicit LatestJob(QObject* receiver) : poster_(std::make_shared<QtNoticePoster>(receiver)) {}
  ~LatestJob() {
    poster_->detach();
    ++*latest_;  // a queued job sees it and does not start
  }
  LatestJob(const LatestJob&) = delete;
  LatestJob& operator=(const LatestJob&) = delete;

  // Runs work() on the thread and done(result) here. out_of_memory runs
  // here instead when the work ran out of memory.
  template <typename Work, typename Done>
  void run(Work work, Done done, std::function<void()> out_of_memory = {}) {
    const std::uint64_t generation = ++*latest_;
    auto finish = [this, generation, done = std::move(done)](auto result) mutable {
      if (generation != *latest_) return;
      finished_ = generation;
      done(std::move(result));
    };
    auto failed = [this, generation, out_of_memory = std::move(out_of_memory)] {
      if (generation != *latest_) return;
      finished_ = generation;
      if (out_of_memory) out_of_memory();
    };
    try {
      // work is copied, not moved: it is still whole here if no thread can be had.
      runner_->post([work, finish, failed, generation, latest = latest_, poster = poster_]() mutable {
        if (latest->load() != generation) return;
        try {
          auto result = std::make_shared<decltype(work())>(work());
          poster->post([finish, result]() mutable { finish(std::move(*result)); });
        } catch (const std::bad_alloc&) {
          poster->post(failed);
        }
      });
    } catch (const std::system_error&) {
      finish(work());  // no thread to be had: here rather than not at all
    }
  }

  // The same for work(stopped) that can end early: stopped() turns true
  // once a later run(), cancel() or the destructor has made its result
  // unwanted.
  template <typename Work, typename Done>
  void run_stoppable(Work work, Done done, std::function<void()> out_of_memory = {}) {
    const std::uint64_t generation = *latest_ + 1;  // the one run() takes next
    std::function<bool()> stopped = [latest = latest_, generation] { return latest->load() != generation; };
    run([work = std::move(work), stopped = std::move(stopped)] { return work(stopped); }, std::move(done),
        std::move(out_of_memory));
  }

  // A run's result has not come back yet.
  bool pending() const { return finished_ != latest_->load(); }
  // Drops whatever is under way.
  void cancel() { finished_ = ++*latest_; }

 private:
  std::shared_ptr<QtNoticePoster> poster_;
  std::shared_ptr<std::atomic<std::uint64_t>> latest_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::uint64_t finished_ = 0;
  // Last: destroyed first, so that its thread is joined while the rest stands.
  std::unique_ptr<SerialRunner> runner_ = std::make_unique<SerialRunner>();
};

}  // namespace quorvel
