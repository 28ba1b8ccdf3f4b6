// One real window with fake dialogs, for the window tests: shown so that
// hit-testing has geometry, with the loads and the search every test needs.
// GUI thread only.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTest>

#include "fake_dialogs.h"
#include "ui/linguistic_query_tool.h"

namespace quorvel::testing {

// How long a search or a save may take. ThreadSanitizer (make tsan) makes
// the big ones ten times slower or more; the bound is a hang detector, not a
// speed check.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kSearchTimeoutMs = 600000;
#else
inline constexpr int kSearchTimeoutMs = 30000;
#endif
// Saves of large concordances under a sanitizer on a busy machine.
inline constexpr int kSaveTimeoutMs = kSearchTimeoutMs > 120000 ? kSearchTimeoutMs : 120000;

struct WindowFixture {
  QMainWindow root;
  FakeDialogs dialogs;
  LinguisticQueryTool tool{root, dialogs};

  WindowFixture() {
    root.show();
    [[maybe_unused]] bool exposed = QTest::qWaitForWindowExposed(&root);
  }

  // The file is read off the GUI thread; wait for its box.
  void load_patterns(const QString& path) {
    dialogs.open_answer = path;
    tool.load_pattern_file();
    [[maybe_unused]] bool loaded = QTest::qWaitFor([&] { return !tool.pattern_load_running(); }, kSearchTimeoutMs);
  }
  void load_corpus(const QStringList& paths) {
    dialogs.open_many_answer = paths;
    tool.load_corpus_files();
  }
  bool search_and_wait() {
    tool.run_search();
    return QTest::qWaitFor([&] { return !tool.search_running(); }, kSearchTimeoutMs);
  }
};

inline QByteArray read_file(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

}  // namespace quorvel::testing
