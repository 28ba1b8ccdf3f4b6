// TaskQueue: an event loop for tests of the search controller.
//
// The search posts tasks; the test's thread runs them, in order, when it
// chooses, so that a test decides when notices arrive.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "core/search/search_controller.h"

namespace quorvel {

class TaskQueue final : public NoticePoster {
 public:
  // Any thread.
  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    changed_.notify_all();
  }

  // Waits until at least count tasks are queued, without running any.
  void wait_for_queued(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return tasks_.size() >= count; });
  }

  // Runs the next task, waiting for one if none is queued.
  void run_next() {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !tasks_.empty(); });
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }

  // Runs tasks (waiting for more) until done() holds.
  template <typename Done>
  void run_until(Done done) {
    while (!done()) run_next();
  }

  // Runs what is queued now and returns.
  void run_queued() {
    run_until([&] {
      std::lock_guard lock(mutex_);
      return tasks_.empty();
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace quorvel
