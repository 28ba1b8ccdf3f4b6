// Carries the search worker's notices into Qt's event loop.
//
// The worker keeps the poster alive by shared ownership and may post after
// the window is gone; detach() makes every later post a no-op, and the mutex
// makes sure no post is half-way through when detach() returns.
#pragma once

#include <functional>
#include <mutex>

#include <QObject>

#include "core/corpus_search.h"

namespace quorvel {

class QtNoticePoster final : public NoticePoster {
 public:
  // Tasks run on receiver's thread, in the order posted.
  explicit QtNoticePoster(QObject* receiver) : receiver_(receiver) {}

  void post(std::function<void()> task) override;

  // Called by the receiver before it is destroyed.
  void detach();

 private:
  std::mutex mutex_;
  QObject* receiver_;
};

}  // namespace quorvel
