// SerialRunner: one background thread that runs jobs one after another, in
// the order given.
//
// The window saves through one, so two saves never run at once (two saves
// to one path would interleave their bytes) and a save is reported only
// when its job, which ends with the writer's own check, has returned. The
// destructor lets queued jobs finish and joins: a save is the user's work.
// post() may be called from any thread; jobs must not post to their own
// runner and then wait for it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvel {

class SerialRunner {
 public:
  SerialRunner() = default;
  ~SerialRunner() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  SerialRunner(const SerialRunner&) = delete;
  SerialRunner& operator=(const SerialRunner&) = delete;

  // Queues job. The thread starts with the first job, so a window that
  // never saves never has one. Throws std::system_error when no thread can
  // be started.
  void post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    jobs_.push_back(std::move(job));
    changed_.notify_all();
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // closing, and nothing left to do
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool closing_ = false;
  std::thread thread_;  // last: started after, and joined before, the rest goes
};

}  // namespace quorvel
