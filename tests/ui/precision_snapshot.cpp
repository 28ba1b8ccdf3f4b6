// Not a test: after a real search over the given corpus files, draws a
// sample of NEGATION, judges its first lines by key and saves PNGs of the
// Sample dialog, the judged concordance and the Precision tab, for looking
// at them by eye (e.g. under xvfb-run).
//   ui_precision_snapshot OUT_DIR CORPUS_FILE...
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "fake_dialogs.h"
#include "ui/concordance_model.h"
#include "ui/concordance_tab.h"
#include "ui/linguistic_query_tool.h"
#include "ui/precision_tab.h"
#include "ui/sample_dialog.h"

namespace {

// Drives the real window through one whole study from the command line: patterns, search, sample,
// judgements, save and reopening. FakeDialogs supplies each answer, so an answer must be set
// before the command that asks for it. The slow steps go on after their call returns, so main
// polls the window's state between them and ends in qFatal on a timeout. The images, settings,
// patterns and session go into OUT_DIR. save waits 300 ms with events running, so that pending
// layout and painting are done before the widget is grabbed.
void save(QWidget& widget, const QDir& out, const QString& name) {
  QTest::qWait(300);
  if (!widget.grab().save(out.filePath(name))) qFatal("cannot save %s", qPrintable(name));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.size() < 2) qFatal("usage: ui_precision_snapshot OUT_DIR CORPUS_FILE...");
  QDir out(args.takeFirst());
  out.mkpath(".");
  QCoreApplication::setOrganizationName("QuorvelSnapshot");
  QSettings::setDefaultFormat(QSettings::IniFormat);
  // Settings go under OUT_DIR and are cleared before a window is built, so a run neither reads nor
  // changes the user's own and starts the same when repeated.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, out.filePath("settings"));
  QSettings().clear();

  QMainWindow root;
  quorvel::FakeDialogs dialogs;
  quorvel::LinguisticQueryTool tool(root, dialogs);
  root.resize(1400, 900);
  root.show();
  if (!QTest::qWaitForWindowExposed(&root)) qFatal("window not exposed");

  QFile patterns(out.filePath("patterns.txt"));
  if (!patterns.open(QIODevice::WriteOnly)) qFatal("cannot write patterns");
  patterns.write("NEGATION== \\bnot\\b; n't\\b; \\bnever\\b\nMODAL== \\b(must|shall|should|may)\\b\n");
  patterns.close();
  dialogs.open_answer = patterns.fileName();
  tool.load_pattern_file();
  if (!QTest::qWaitFor([&] { return !tool.pattern_load_running(); }, 30000)) qFatal("pattern file not read");
  dialogs.open_many_answer = args;
  tool.load_corpus_files();
  tool.run_search();
  if (!QTest::qWaitFor([&] { return !tool.search_running(); }, 600000)) qFatal("search did not end");

  quorvel::SampleQuestion question;
  std::uint64_t lines_found = 0;
  for (const auto& file : tool.state().last_search().files()) lines_found += file->count("NEGATION");
  question.what = QStringLiteral("NEGATION in all %1 files: %2 lines").arg(args.size()).arg(lines_found);
  // A fixed seed, so that a repeated run does not start from a new one.
  question.seed = 20270103;
  question.groups_available = true;
  quorvel::SampleDialog dialog(question, &root);
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog)) qFatal("dialog not exposed");
  save(dialog, out, "sample_dialog.png");
  dialog.hide();

  // The dialog was only shown for its picture; its untouched answer is now what FakeDialogs gives
  // when sample_lines asks.
  dialogs.sample_answer = dialog.answer();
  tool.sample_lines("NEGATION");
  if (!QTest::qWaitFor([&] { return tool.concordance->model().rowCount() > 0; }, 60000)) qFatal("no sample");
  QTableView* lines = tool.concordance->conc_tree;
  lines->setFocus();
  lines->setCurrentIndex(tool.concordance->model().index(0, quorvel::ConcordanceModel::node_column));
  // No row is set between keys: later lines are judged only because the table moves on by itself.
  for (const Qt::Key key : {Qt::Key_1, Qt::Key_1, Qt::Key_2, Qt::Key_1, Qt::Key_3, Qt::Key_1, Qt::Key_1, Qt::Key_2}) {
    QTest::keyClick(lines, key);
  }
  save(root, out, "judged_concordance.png");
  tool.notebook->setCurrentWidget(tool.precision);
  save(root, out, "precision.png");
  tool.precision->breakdown_var->setCurrentIndex(2);
  save(root, out, "precision_by_file.png");
  // Back to the first breakdown before the session is saved.
  tool.precision->breakdown_var->setCurrentIndex(0);

  // Saved, then opened in a window of its own: the judged sample as it was.
  dialogs.save_answer = out.filePath("study.quorvel");
  tool.save_session_as();
  QMainWindow other_root;
  quorvel::FakeDialogs other_dialogs;
  quorvel::LinguisticQueryTool other(other_root, other_dialogs);
  other_root.resize(1400, 900);
  other_root.show();
  if (!QTest::qWaitForWindowExposed(&other_root)) qFatal("second window not exposed");
  other.open_session_from(out.filePath("study.quorvel"));
  // Both conditions are needed: a restore that is no longer pending does not show that the sampled
  // lines came back.
  if (!QTest::qWaitFor([&] { return !other.session_restore_pending() && other.concordance->model().rowCount() > 0; },
                       600000)) {
    qFatal("session not restored");
  }
  save(other_root, out, "reopened_session.png");
  return 0;
}
