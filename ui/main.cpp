#include <QApplication>
#include <QMainWindow>
#include <cstring>
#include <iostream>

#include "ui/about_dialog.h"
#include "ui/linguistic_query_tool.h"
#include "ui/user_dialogs.h"
#include "ui/window_usage.h"

namespace {

int run_window(int argc, char** argv) {
  QApplication app(argc, argv);
  // Where QSettings keeps the folders, geometry and choices between runs.
  QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
  QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
  QMainWindow root;
  quorvel::QtUserDialogs dialogs(&root);
  quorvel::LinguisticQueryTool tool(root, dialogs);
  root.show();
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
