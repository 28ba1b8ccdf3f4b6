#include <QApplication>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <cstring>
#include <functional>
#include <new>
#include <iostream>

#include "ui/about_dialog.h"
#include "ui/linguistic_query_tool.h"
#include "ui/user_dialogs.h"
#include "ui/window_usage.h"

namespace {

// Memory may run out in any command the window runs on its own thread
// (building a table, opening a concordance): the command is dropped and the
// user told, instead of the process ending. Qt itself is left in a sound
// state, since the failure is in our handlers, not inside Qt's bookkeeping.
class Application final : public QApplication {
 public:
  using QApplication::QApplication;
  std::function<void()> on_out_of_memory;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
      // Told once the handler's memory has been given back.
      if (on_out_of_memory) QTimer::singleShot(0, this, on_out_of_memory);
      return true;
    }
  }
};

int run_window(int argc, char** argv) {
  Application app(argc, argv);
  // Where QSettings keeps the folders, geometry and choices between runs.
  QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
  QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
  QMainWindow root;
  quorvel::QtUserDialogs dialogs(&root);
  quorvel::LinguisticQueryTool tool(root, dialogs);
  app.on_out_of_memory = [&dialogs] { dialogs.showMessage(quorvel::out_of_memory_message()); };
  root.show();
  // What a file manager passes on "Open with" (the desktop entry's %F), or
  // a shell: Qt has taken its own options out by now.
  // Once the event loop runs, so that the window is on screen before any box.
  if (const QStringList files = QCoreApplication::arguments().mid(1); !files.isEmpty()) {
    QTimer::singleShot(0, &tool, [&tool, files] { tool.open_files(files); });
  }
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt looks for a display, so that it works over ssh too.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << quorvel::about_text().toStdString() << "\n";
    return 0;
  }
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << quorvel::kWindowUsage;
    return 0;
  }
  // Every thread the window started (searches, saves, sorting) is joined
  // by the time run_window returns.
  return run_window(argc, argv);
}
