#include "ui/qt_notice_poster.h"

#include <utility>

namespace quorvel {

namespace {

// Lives on the receiver's thread. Called by name, so the call that Qt queues
// carries nothing written by the posting thread: the task itself is handed
// over only through the queue's mutex.
class NoticeRunner final : public QObject {
  Q_OBJECT

 public:
  NoticeRunner(std::shared_ptr<QtNoticePoster::Queue> queue, QObject* receiver)
      : QObject(receiver), queue_(std::move(queue)) {}

  Q_INVOKABLE void run_next() {
    std::function<void()> task;
    {
      std::lock_guard lock(queue_->mutex);
      if (queue_->tasks.empty()) return;  // dropped by detach()
      task = std::move(queue_->tasks.front());
      queue_->tasks.pop_front();
    }
    task();
  }

 private:
  std::shared_ptr<QtNoticePoster::Queue> queue_;
};

}  // namespace

QtNoticePoster::QtNoticePoster(QObject* receiver)
    : queue_(std::make_shared<Queue>()), runner_(new NoticeRunner(queue_, receiver)) {}

void QtNoticePoster::post(std::function<void()> task) {
  std::lock_guard lock(queue_->mutex);
  if (queue_->detached) return;
  queue_->tasks.push_back(std::move(task));
  // Queued calls to one object are delivered in posting order, one call per
  // task, so tasks run in posting order too.
  QMetaObject::invokeMethod(runner_, "run_next", Qt::QueuedConnection);
}

void QtNoticePoster::detach() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->detached = true;
    dropped.swap(queue_->tasks);
  }
  // The dropped tasks' captures are released here, outside the lock.
}

}  // namespace quorvel

#include "qt_notice_poster.moc"
