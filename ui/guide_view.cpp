#include "ui/guide_view.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "ui/about_dialog.h"

namespace quorvel {

QString guide_markdown() {
  QFile guide(QStringLiteral(":/docs/guide.md"));
  if (!guide.open(QIODevice::ReadOnly)) return QStringLiteral("# Guide\n\nThe guide is missing from this build.");
  return QString::fromUtf8(guide.readAll());
}

namespace {

// A pipe inside a table cell is written "\|" in the guide, as GitHub's tables
// want it; Qt's Markdown reader splits the cells right but keeps the
// backslash, so that `cat\|dog` would show as cat\|dog. Outside tables
// "\|" is the expression's own escaped pipe and stays.
void unescape_pipes_in_tables(QTextDocument& document) {
  const QString escaped_pipe = QStringLiteral("\\|");
  for (QTextCursor found = document.find(escaped_pipe); !found.isNull();
       found = document.find(escaped_pipe, found)) {
    if (found.currentTable() == nullptr) continue;
    QTextCursor backslash(&document);
    backslash.setPosition(found.selectionStart());
    backslash.setPosition(found.selectionStart() + 1, QTextCursor::KeepAnchor);
    backslash.removeSelectedText();
  }
}

}  // namespace

void show_guide(QTextDocument& document) {
  document.setMarkdown(guide_markdown());
  unescape_pipes_in_tables(document);
}

QWidget* open_guide_view(QWidget* parent) {
  auto* window = new QDialog(parent);
  window->setObjectName(QStringLiteral("guide_view"));
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(QStringLiteral("Quorvel Guide"));
  window->resize(900, 700);
  auto* layout = new QVBoxLayout(window);
  auto* browser = new QTextBrowser(window);
  // Links in the guide lead to places in the guide; nothing is fetched.
  browser->setOpenExternalLinks(false);
  show_guide(*browser->document());
  layout->addWidget(browser);
  window->show();
  return window;
}

void add_help_menu(QMainWindow& root) {
  QMenu* help_menu = root.menuBar()->addMenu(QStringLiteral("&Help"));
  QAction* guide = help_menu->addAction(QStringLiteral("&Guide"));
  guide->setShortcut(QKeySequence::HelpContents);  // F1
  guide->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(guide, &QAction::triggered, &root, [&root] { open_guide_view(&root); });
  QAction* about = help_menu->addAction(QStringLiteral("&About Quorvel"));
  QObject::connect(about, &QAction::triggered, &root, [&root] { show_about_dialog(&root); });
}

}  // namespace quorvel
