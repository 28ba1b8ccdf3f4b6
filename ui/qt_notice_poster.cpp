#include "ui/qt_notice_poster.h"

#include <utility>

namespace quorvel {

void QtNoticePoster::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (receiver_ == nullptr) return;
  // Queued calls to one receiver are delivered in posting order; pending ones
  // die with the receiver.
  QMetaObject::invokeMethod(receiver_, std::move(task), Qt::QueuedConnection);
}

void QtNoticePoster::detach() {
  std::lock_guard lock(mutex_);
  receiver_ = nullptr;
}

}  // namespace quorvel
