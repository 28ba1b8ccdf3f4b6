#include <QApplication>
#include <QMainWindow>

#include "ui/linguistic_query_tool.h"
#include "ui/user_dialogs.h"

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

int main(int argc, char** argv) { return run_window(argc, argv); }
