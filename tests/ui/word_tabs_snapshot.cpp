// Not a test: drives the real window through a search over the given corpus
// files and its Words, Keywords and Collocates tabs, and takes a picture of
// the screen (ImageMagick's import) at each step, for looking at them by eye
// under xvfb-run.
//   ui_word_tabs_snapshot OUT_DIR PATTERN_FILE REFERENCE_FILE CORPUS_FILE...
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "fake_dialogs.h"
#include "ui/collocates_tab.h"
#include "ui/concordance_tab.h"
#include "ui/keywords_tab.h"
#include "ui/linguistic_query_tool.h"
#include "ui/words_tab.h"

namespace {

// Keeps the event loop running for half a second so that pending repaints reach the screen, then
// captures the whole X root window. QProcess::execute also returns non-zero when the program can't
// be started, so a machine without import ends the run at the first picture.
void shoot(const QDir& out, const QString& name) {
  QTest::qWait(500);
  if (QProcess::execute("import", {"-window", "root", out.filePath(name)}) != 0) qFatal("import failed");
}

// Returns at once if the tab isn't busy at the time of the call. A change that starts its work a
// little later therefore needs a plain wait before this one.
template <typename Tab>
void settle(const Tab& tab) {
  if (!QTest::qWaitFor([&] { return !tab.busy(); }, 60000)) qFatal("tab stayed busy");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.size() < 4) qFatal("usage: ui_word_tabs_snapshot OUT_DIR PATTERN_FILE REFERENCE_FILE CORPUS_FILE...");
  QDir out(args.takeFirst());
  out.mkpath(".");
  const QString patterns = args.takeFirst();
  const QString reference = args.takeFirst();
  // The default QSettings object takes its place from these names, so they are set before the
  // window is made. The clear() then empties only the store under OUT_DIR, and each run starts
  // from the defaults.
  QCoreApplication::setOrganizationName("QuorvelSnapshot");
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, out.filePath("settings"));
  QSettings().clear();

  QMainWindow root;
  quorvel::FakeDialogs dialogs;
  quorvel::LinguisticQueryTool tool(root, dialogs);
  root.move(0, 0);
  root.show();
  if (!QTest::qWaitForWindowExposed(&root)) qFatal("window not exposed");

  tool.notebook->setCurrentWidget(tool.words);
  shoot(out, "words-before-search.png");

  dialogs.open_answer = patterns;
  tool.load_pattern_file();
  QTest::qWaitFor([&] { return !tool.pattern_load_running(); }, 60000);
  tool.load_corpus_files_from(args);
  // Started after the corpus is loaded, so the figures leave the loading out. The word list's time
  // is what passed after the search: a search of 800 ms with the tab settled at 1100 ms prints 800
  // and 300.
  QElapsedTimer clock;
  clock.start();
  tool.run_search();
  if (!QTest::qWaitFor([&] { return !tool.search_running(); }, 120000)) qFatal("search did not end");
  const qint64 searched = clock.elapsed();
  settle(*tool.words);
  qInfo("search %lld ms, word list %lld ms after it (%d types)", searched, clock.elapsed() - searched,
        tool.words->view->model()->rowCount());
  for (const int column : {0, 1}) {
    clock.restart();
    tool.words->view->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
    // Taken as soon as the call returns, this is the time the window was blocked. The figure after
    // settle() adds the work that went on behind it.
    const qint64 on_screen = clock.elapsed();
    settle(*tool.words);
    qInfo("sorting column %d: %lld ms on the GUI thread, %lld ms in all", column, on_screen, clock.elapsed());
  }
  // Column -1 takes the sort indicator off, so the picture doesn't show the loop's last sort.
  tool.words->view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  settle(*tool.words);
  shoot(out, "words.png");
  tool.words->filter_var->setText("ness");
  tool.words->minimum_var->setValue(5);
  QTest::qWait(400);
  settle(*tool.words);
  shoot(out, "words-filtered.png");
  tool.words->open_type("lord");
  QTest::qWaitFor([&] { return tool.notebook->currentWidget() == tool.concordance; }, 60000);
  shoot(out, "words-concordance.png");

  tool.notebook->setCurrentWidget(tool.keywords);
  settle(*tool.keywords);
  shoot(out, "keywords-groups.png");
  dialogs.open_many_answer = {reference};
  tool.load_reference_corpus();
  tool.keywords->target_var->setCurrentIndex(static_cast<int>(quorvel::KeywordsTab::Target::all_files));
  QTest::qWait(300);
  settle(*tool.keywords);
  shoot(out, "keywords-reference.png");

  tool.show_collocates(tool.collocates->label_var->itemText(0));
  settle(*tool.collocates);
  shoot(out, "collocates.png");
  tool.collocates->show_var->setCurrentIndex(static_cast<int>(quorvel::CollocatesTab::Shown::forms));
  settle(*tool.collocates);
  shoot(out, "forms.png");
  tool.collocates->show_var->setCurrentIndex(static_cast<int>(quorvel::CollocatesTab::Shown::clusters));
  tool.collocates->cluster_right_var->setValue(2);
  QTest::qWait(300);
  settle(*tool.collocates);
  shoot(out, "clusters.png");
  tool.collocates->show_var->setCurrentIndex(static_cast<int>(quorvel::CollocatesTab::Shown::collocates));
  settle(*tool.collocates);
  // The table is switched back from clusters and settled first, so that row 0 is a collocate and
  // not a row of the table shown before.
  tool.collocates->open_row(0);
  QTest::qWaitFor([&] { return tool.notebook->currentWidget() == tool.concordance; }, 60000);
  shoot(out, "collocate-concordance.png");
  return 0;
}
