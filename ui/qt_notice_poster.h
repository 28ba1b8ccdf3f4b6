// Carries the search worker's notices into Qt's event loop.
//
// Thread safety: post() may be called from any thread; construction and
// detach() happen on the receiver's thread. The worker keeps the poster alive
// by shared ownership and may post after the window is gone; detach() makes
// every later post a no-op, and the queue's mutex makes sure no post is
// half-way through when detach() returns.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <QObject>

#include "core/search/search_controller.h"

namespace quorvel {

class QtNoticePoster final : public NoticePoster {
 public:
  // Tasks run on receiver's thread, in the order posted. Made on that thread.
  explicit QtNoticePoster(QObject* receiver);

  void post(std::function<void()> task) override;

  // Called by the receiver before it is destroyed.
  void detach();

  // The tasks wait here, not inside Qt's event: a task is taken out under
  // the mutex it was put in under, so everything the posting thread did
  // before post() is visibly ordered before the task runs. Qt's own queue
  // orders it too, but with futexes that ThreadSanitizer cannot see.
  struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool detached = false;
  };

 private:
  std::shared_ptr<Queue> queue_;
  // A child of the receiver that runs one queued task per queued call to it;
  // the receiver owns and deletes it, and pending calls die with it.
  QObject* runner_;
};

}  // namespace quorvel
