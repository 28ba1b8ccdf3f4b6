// The bridge from the search worker's thread into the event loop.
#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ui/qt_notice_poster.h"

using quorvel::QtNoticePoster;

class QtNoticePosterTest : public QObject {
  Q_OBJECT

 private slots:
  void tasks_posted_from_another_thread_run_on_the_receivers_thread_in_order() {
    QObject receiver;
    auto poster = std::make_shared<QtNoticePoster>(&receiver);
    std::vector<int> ran;
    bool all_on_gui_thread = true;
    QThread* gui_thread = QThread::currentThread();

    std::thread worker([&] {
      for (int i = 0; i < 500; ++i) {
        poster->post([&, i] {
          ran.push_back(i);
          all_on_gui_thread = all_on_gui_thread && QThread::currentThread() == gui_thread;
        });
      }
    });
    worker.join();

    QTRY_COMPARE(ran.size(), std::size_t{500});
    QVERIFY(all_on_gui_thread);
    for (int i = 0; i < 500; ++i) QCOMPARE(ran[static_cast<std::size_t>(i)], i);
  }

  // Here the worker goes on posting while the tasks run, as the search
  // worker does: each task reads what the worker wrote just before posting
  // it. Under make tsan this fails unless the handover is ordered in a way
  // ThreadSanitizer can see (Qt's own queue is not).
  void a_task_sees_what_the_worker_wrote_before_posting_it() {
    QObject receiver;
    auto poster = std::make_shared<QtNoticePoster>(&receiver);
    constexpr std::size_t kTasks = 200;
    std::vector<std::unique_ptr<std::string>> written(kTasks);
    std::vector<std::string> seen;

    std::thread worker([&] {
      for (std::size_t i = 0; i < kTasks; ++i) {
        written[i] = std::make_unique<std::string>("file " + std::to_string(i));
        poster->post([&seen, text = written[i].get()] { seen.push_back(*text); });
      }
    });
    const bool all_ran = QTest::qWaitFor([&] { return seen.size() == kTasks; }, 10000);
    worker.join();

    QVERIFY(all_ran);
    for (std::size_t i = 0; i < kTasks; ++i) QCOMPARE(seen[i], "file " + std::to_string(i));
  }

  void nothing_runs_once_detached_even_if_posted_before() {
    auto receiver = std::make_unique<QObject>();
    auto poster = std::make_shared<QtNoticePoster>(receiver.get());
    int ran = 0;
    poster->post([&] { ++ran; });  // queued, not yet run
    poster->detach();
    receiver.reset();               // the pending call dies with its receiver
    poster->post([&] { ++ran; });  // the worker's late post after the window is gone

    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ran, 0);
  }
};

QTEST_MAIN(QtNoticePosterTest)
#include "test_qt_notice_poster.moc"
