// Help → Guide and Help → About in the real window: the guide built into the
// program is docs/guide.md as it stands, F1 opens it, and About names the
// versions the program runs with.
#include <QAction>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QtTest>

#include "fake_dialogs.h"
#include "ui/about_dialog.h"
#include "ui/guide_view.h"
#include "ui/linguistic_query_tool.h"

namespace quorvel {
namespace {

struct Window {
  QMainWindow root;
  FakeDialogs dialogs;
  LinguisticQueryTool tool{root, dialogs};
};

QAction* help_action(QMainWindow& root, const QString& text) {
  for (QAction* menu : root.menuBar()->actions()) {
    if (menu->text() != QStringLiteral("&Help") || menu->menu() == nullptr) continue;
    for (QAction* action : menu->menu()->actions()) {
      if (action->text() == text) return action;
    }
  }
  return nullptr;
}

QTextBrowser* open_guide(QMainWindow& root) {
  auto* view = root.findChild<QWidget*>(QStringLiteral("guide_view"));
  return view == nullptr ? nullptr : view->findChild<QTextBrowser*>();
}

}  // namespace

class HelpMenuTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("test_help_menu"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.filePath(QStringLiteral("settings")));
  }

  // A stale or missing resource would show an old guide, or none.
  void built_in_guide_is_the_guide_in_the_source_tree() {
    QFile source(QStringLiteral(QUORVEL_GUIDE_PATH));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(guide_markdown(), QString::fromUtf8(source.readAll()));
  }

  void f1_opens_the_guide_rendered_from_markdown() {
    Window w;
    w.root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.root));
    QAction* guide = help_action(w.root, QStringLiteral("&Guide"));
    QVERIFY(guide != nullptr);
    QCOMPARE(guide->shortcut(), QKeySequence(Qt::Key_F1));

    QTest::keyClick(&w.root, Qt::Key_F1);
    QTextBrowser* browser = open_guide(w.root);
    QVERIFY(browser != nullptr);
    const QString shown = browser->toPlainText();
    // Rendered, not shown as source: headings lose their "#", code its backticks.
    QVERIFY(shown.contains(QStringLiteral("Comparing groups of files")));
    QVERIFY(!shown.contains(QStringLiteral("## ")));
    QVERIFY(shown.contains(QStringLiteral("\\bnot\\b")));
    QVERIFY(!shown.contains(QStringLiteral("`\\bnot\\b`")));
  }

  // A table cell writes a pipe as "\\|"; Qt's reader kept the backslash, so
  // the alternation examples showed cat\\|dog. No expression of the guide
  // needs a literal backslash before a pipe, so none may show.
  void rendered_code_spans_show_no_backslash_before_a_pipe() {
    QTextDocument document;
    show_guide(document);
    int code_fragments = 0;
    QStringList escaped;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.charFormat().fontFixedPitch()) continue;
        ++code_fragments;
        if (fragment.text().contains(QStringLiteral("\\|"))) escaped << fragment.text();
      }
    }
    QVERIFY2(code_fragments > 100, "the guide's code spans are not told apart from its text");
    QVERIFY2(escaped.isEmpty(), qPrintable(escaped.join(QStringLiteral("\n"))));
    QVERIFY(document.toPlainText().contains(QStringLiteral("cat|dog")));
    QVERIFY(document.toPlainText().contains(QStringLiteral("\\b(?:can|could)\\b")));
  }

  void about_names_quorvel_and_the_libraries_it_runs_with() {
    Window w;
    QVERIFY(help_action(w.root, QStringLiteral("&About Quorvel")) != nullptr);
    const QStringList lines = about_text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("Quorvel 3.3"));
    QVERIFY2(lines[1].startsWith(QStringLiteral("PCRE2 10.")), qPrintable(lines[1]));
    QVERIFY2(lines[2].contains(QRegularExpression(QStringLiteral("^ICU \\d+\\.\\d+"))), qPrintable(lines[2]));
    QCOMPARE(lines[3], QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
  }

 private:
  QTemporaryDir dir_;
};

}  // namespace quorvel

QTEST_MAIN(quorvel::HelpMenuTest)
#include "test_help_menu.moc"
