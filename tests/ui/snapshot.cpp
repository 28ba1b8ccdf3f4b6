// Not a test: renders the window after a real search into PNGs (both tabs,
// a sorted and a filtered concordance, the window mid-search), for looking
// at the layout by eye, e.g. under xvfb-run.
//   ui_snapshot OUT_DIR
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTabWidget>
#include <QTest>
#include <QTableView>
#include <QTreeView>
#include <QHeaderView>
#include <QGuiApplication>
#include <QScreen>

#include "fake_dialogs.h"
#include "ui/concordance_tab.h"
#include "ui/linguistic_query_tool.h"
#include "ui/pattern_tester.h"
#include "ui/statistics_tab.h"

namespace {

// WriteOnly empties a file left by an earlier run. The QFile closes on return, so the content is
// on disk before the caller passes the path on.
QString write_file(const QDir& dir, const QString& name, const QByteArray& content) {
  QFile file(dir.filePath(name));
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(file.fileName()));
  file.write(content);
  return file.fileName();
}

// The same number of sentences gives the same text on every run, and a shorter text is the
// beginning of a longer one, because the walk starts from a fixed state. A line break follows
// every sixth sentence.
QByteArray sample_text(int sentences) {
  const char* const pool[] = {
      "I do not think that this is what she meant when she said it.",
      "Why would anyone walk all that way in the rain?",
      "They don't know, and they can't know, what happened there.",
      "The committee had never once considered the alternative.",
      "Is it not strange that nobody noticed?",
      "We shouldn't wait for the others, should we?",
      "Perhaps it was never meant to be read aloud.",
      "She could not remember where the letters had gone.",
      "Nobody would have guessed that the bridge was not safe.",
      "You won't find a better view than this one, I promise.",
      "Could it be that the answer was there all along?"};
  constexpr int kPool = sizeof pool / sizeof pool[0];
  QByteArray text;
  // A fixed pseudo-random walk through the pool, so that contexts vary.
  unsigned state = 12345;
  for (int i = 0; i < sentences; ++i) {
    // Unsigned arithmetic wraps around by definition, which this generator relies on. Its low bits
    // repeat after short periods, so the sentence is chosen from the bits above the 16th.
    state = state * 1103515245u + 12345u;
    text += QByteArray(pool[(state >> 16) % kPool]) + (i % 6 == 5 ? "\n" : " ");
  }
  return text;
}

}  // namespace

// One window serves all the pictures, and each scene starts from what the last one left. That is
// why filters, sort keys, the tab and the encoding are put back between scenes; moving a scene
// means checking what it inherits.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Checked after QApplication is built, which removes the options it knows itself, such as
  // -platform, from argc.
  if (argc != 2) qFatal("usage: ui_snapshot OUT_DIR");
  QDir out(QString::fromLocal8Bit(argv[1]));
  out.mkpath(".");
  // Settings of this run only, so the pictures show a first start.
  QCoreApplication::setOrganizationName("QuorvelSnapshot");
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, out.filePath("settings"));
  // Drops what an earlier run into the same folder stored. It has to happen before the tool is
  // built and reads its settings.
  QSettings().clear();

  QMainWindow root;
  quorvel::FakeDialogs dialogs;
  quorvel::LinguisticQueryTool tool(root, dialogs);
  root.show();
  if (!QTest::qWaitForWindowExposed(&root)) qFatal("window not exposed");

  // NOBODY pairs a valid expression with one whose group is not closed. UMLAUT can match only
  // where a file's umlauts survived decoding.
  dialogs.open_answer = write_file(out, "patterns.txt",
                                   "NEGATION== \\bnot\\b; n't\\b; \\bnever\\b\nQUESTION== \\?\n"
                                   "MODAL== \\b(can|could|would|should)\\b\nNOBODY== \\bnobody\\b; (unclosed\n"
                                   "UMLAUT== [äöü]\n");
  tool.load_pattern_file();
  if (!QTest::qWaitFor([&] { return !tool.pattern_load_running(); }, 30000)) qFatal("pattern file not read");
  QTest::qWait(100);
  root.grab().save(out.filePath("patterns_loaded.png"));  // the invalid expression named before any search
  QStringList corpus;
  for (int i = 1; i <= 6; ++i) {
    // 200, 400 and so on up to 1200 sentences, so that the counts differ from column to column.
    corpus << write_file(out, QString("corpus_%1.txt").arg(i), sample_text(200 * i));
  }
  // A Windows-1252 file read as UTF-8: its umlauts are lost, and the window says so.
  corpus << write_file(out, "german_ansi.txt", QByteArray("Der B\xE4" "r \xFC" "ber die Br\xFC" "cke, nicht? ") + sample_text(20));
  dialogs.open_many_answer = corpus;
  tool.load_corpus_files();

  // Mid-search: a big file keeps the search running for a moment.
  QByteArray big;
  // 150 times the same 2000 sentences, 300,000 in all.
  for (int i = 0; i < 150; ++i) big += sample_text(2000);
  // Three small files, the big one, then the other four of the seven: eight in all, with the big
  // one fourth.
  dialogs.open_many_answer = corpus.mid(0, 3);
  dialogs.open_many_answer << write_file(out, "big.txt", big) << corpus.mid(3);
  tool.load_corpus_files();
  tool.run_search();
  // Caught while big.txt, the fourth of eight, is searched.
  if (!QTest::qWaitFor([&] { return tool.statistics->progress->value() >= 37 || !tool.search_running(); }, 60000)) {
    qFatal("search made no progress");
  }
  root.grab().save(out.filePath("searching.png"));
  if (!QTest::qWaitFor([&] { return !tool.search_running(); }, 60000)) qFatal("search did not end");
  // Back to the small files, so that big.txt does not appear in the pictures that follow.
  dialogs.open_many_answer = corpus;
  tool.load_corpus_files();
  tool.run_search();
  if (!QTest::qWaitFor([&] { return !tool.search_running(); }, 30000)) qFatal("search did not end");

  QTest::qWait(200);
  root.grab().save(out.filePath("statistics.png"));

  // Sorted by the first file's counts, as a click on its heading does.
  QHeaderView* header = tool.statistics->tree->header();
  header->setSortIndicator(1, Qt::AscendingOrder);
  QTest::qWait(100);
  root.grab().save(out.filePath("statistics_sorted.png"));
  // Section -1 means that no column is sorted. Later steps address labels by row number, so the
  // sort must not stay on.
  header->setSortIndicator(-1, Qt::AscendingOrder);

  // Column 0 holds the labels and column 1 the first file, so this is the first label in the
  // second file.
  const QModelIndex cell = tool.statistics->tree->model()->index(0, 2);
  // Item views take mouse events on their viewport, and visualRect() is in the viewport's
  // coordinates.
  QTest::mouseDClick(tool.statistics->tree->viewport(), Qt::LeftButton, {}, tool.statistics->tree->visualRect(cell).center());
  QTest::qWait(200);
  root.grab().save(out.filePath("concordance.png"));

  // setCurrentText() selects an item only if its text matches exactly. If the box's wording
  // changes, this string has to change with it, or the order stays as it was.
  tool.concordance->conc_sort_var->setCurrentText("1st word left");
  if (!QTest::qWaitFor([&] { return !tool.concordance->order_pending(); }, 30000)) qFatal("sort did not end");
  QTest::qWait(200);
  root.grab().save(out.filePath("concordance_sorted.png"));

  tool.concordance->conc_filter_var->setText("would");
  // setText() does not emit returnPressed, so the key is sent as a user would press it.
  QTest::keyClick(tool.concordance->conc_filter_var, Qt::Key_Return);
  if (!QTest::qWaitFor([&] { return !tool.concordance->order_pending(); }, 30000)) qFatal("filter did not end");
  QTest::qWait(200);
  root.grab().save(out.filePath("concordance_filtered.png"));

  // The classic three-level sort, and an expression filter with its marks.
  tool.concordance->conc_filter_var->clear();
  tool.concordance->conc_sort_var->setCurrentText("1st word right");
  // The second key orders only lines equal in the first, and the third only those equal in both.
  tool.concordance->conc_sort2_var->setCurrentText("2nd word right");
  tool.concordance->conc_sort3_var->setCurrentText("3rd word right");
  tool.concordance->conc_filter_kind_var->setCurrentText("Expression");
  tool.concordance->conc_filter_var->setText("\\b(wh\\w+|th\\w+)\\b");
  QTest::keyClick(tool.concordance->conc_filter_var, Qt::Key_Return);
  if (!QTest::qWaitFor([&] { return !tool.concordance->order_pending(); }, 30000)) qFatal("sort did not end");
  QTest::qWait(200);
  root.grab().save(out.filePath("concordance_three_keys_expression.png"));
  tool.concordance->conc_filter_var->setText("(unclosed");
  QTest::keyClick(tool.concordance->conc_filter_var, Qt::Key_Return);
  // A fixed time for the window to show what it says about the fault.
  QTest::qWait(200);
  root.grab().save(out.filePath("concordance_invalid_filter.png"));

  // A label's lines over every file: Shift+Enter on its row.
  tool.concordance->conc_filter_var->clear();
  tool.concordance->conc_filter_kind_var->setCurrentText("Text");
  // Together with the cleared filter this brings every line back in the order found. The second
  // and third keys keep their settings.
  tool.concordance->conc_sort_var->setCurrentText("As found");
  tool.notebook->setCurrentIndex(0);
  tool.statistics->tree->setFocus();
  // The key press acts on the current row, so the second label is made current before it is sent.
  tool.statistics->tree->setCurrentIndex(tool.statistics->tree->model()->index(1, 0));
  QTest::keyClick(tool.statistics->tree, Qt::Key_Return, Qt::ShiftModifier);
  if (!QTest::qWaitFor([&] { return !tool.concordance->order_pending(); }, 30000)) qFatal("lines did not come");
  // The middle of the list, so that the picture shows lines from further down than the first
  // file's.
  tool.concordance->conc_tree->scrollTo(tool.concordance->conc_tree->model()->index(
      tool.concordance->conc_tree->model()->rowCount() / 2, 0));
  QTest::qWait(200);
  root.grab().save(out.filePath("concordance_all_files.png"));

  // Many files: scrolled sideways, the labels stay.
  tool.notebook->setCurrentIndex(0);
  QStringList wide;
  // 24 columns of short texts, 31 to 54 sentences each: enough to need the horizontal scroll bar.
  for (int i = 1; i <= 24; ++i) wide << write_file(out, QString("wide_%1.txt").arg(i), sample_text(30 + i));
  dialogs.open_many_answer = wide;
  tool.load_corpus_files();
  tool.run_search();
  if (!QTest::qWaitFor([&] { return !tool.search_running(); }, 60000)) qFatal("search did not end");
  tool.statistics->tree->horizontalScrollBar()->setValue(tool.statistics->tree->horizontalScrollBar()->maximum());
  QTest::qWait(200);
  root.grab().save(out.filePath("statistics_scrolled_sideways.png"));

  // UTF-8 read as ANSI is named.
  dialogs.open_many_answer = {write_file(out, "german_utf8.txt", "Der B\xC3\xA4r \xC3\xBC" "ber die Br\xC3\xBC" "cke, nicht?"),
                              corpus[0]};
  tool.load_corpus_files();
  tool.statistics->encoding_var->setCurrentText("ANSI");
  tool.run_search();
  if (!QTest::qWaitFor([&] { return !tool.search_running(); }, 60000)) qFatal("search did not end");
  QTest::qWait(200);
  root.grab().save(out.filePath("utf8_read_as_ansi.png"));

  // UTF-16 without a byte-order mark read as UTF-8 is named; Detect reads it.
  dialogs.open_many_answer = {write_file(out, "german_utf16.txt", QByteArray("B\0\xE4\0r\0 \0\xFC\0" "b\0e\0r\0", 16)),
                              corpus[0]};
  tool.load_corpus_files();
  tool.statistics->encoding_var->setCurrentText("UTF-8");
  tool.run_search();
  if (!QTest::qWaitFor([&] { return !tool.search_running(); }, 60000)) qFatal("search did not end");
  QTest::qWait(200);
  root.grab().save(out.filePath("utf16_read_as_utf8.png"));
  // The same two files again with only the encoding changed, so that this picture can be compared
  // with the last.
  tool.statistics->encoding_var->setCurrentText("Detect");
  tool.run_search();
  if (!QTest::qWaitFor([&] { return !tool.search_running(); }, 60000)) qFatal("search did not end");
  QTest::qWait(200);
  root.grab().save(out.filePath("utf16_detected.png"));

  // The pattern tester, on a corpus file's beginning, then on a fault.
  tool.open_pattern_tester();
  quorvel::PatternTester& tester = *tool.pattern_tester;
  tester.expression_var->setEditText("\\b(not|never)\\b|n't");
  // Changing the index from code does not emit activated, so the signal is sent by hand, as if a
  // user had chosen the entry.
  emit tester.sample_var->activated(2);
  // Both conditions are needed: the tester may not be busy simply because it has not started yet,
  // and the text shows that an answer has come.
  if (!QTest::qWaitFor([&] { return !tester.busy() && tester.result_var->text().contains("match"); }, 30000)) {
    qFatal("tester did not answer");
  }
  QTest::qWait(300);
  tester.grab().save(out.filePath("pattern_tester.png"));
  // The group is left open, so there is no count of matches to wait for and a fixed time is given
  // instead.
  tester.expression_var->setEditText("\\bnot\\s+(\\w+");
  QTest::qWait(500);
  tester.grab().save(out.filePath("pattern_tester_invalid.png"));

  // Matches that touch, in two colours by turns.
  tester.expression_var->setEditText("\\w{2}");
  if (!QTest::qWaitFor([&] { return !tester.busy() && tester.result_var->text().contains("match"); }, 30000)) {
    qFatal("tester did not answer");
  }
  QTest::qWait(300);
  tester.grab().save(out.filePath("pattern_tester_touching.png"));
  // The last picture is taken from the screen, where this window could cover the main one.
  tester.hide();

  // A long save: its progress window over the window, Cancel in reach.
  tool.statistics->encoding_var->setCurrentText("UTF-8");
  dialogs.open_many_answer = {write_file(out, "long.txt", sample_text(200000))};
  tool.load_corpus_files();
  tool.run_search();
  if (!QTest::qWaitFor([&] { return !tool.search_running(); }, 120000)) qFatal("search did not end");
  tool.notebook->setCurrentIndex(0);
  // Only one file is loaded, so its counts are in column 1. Opening the cell gives the concordance
  // that is saved below.
  const QModelIndex busy_cell = tool.statistics->tree->model()->index(0, 1);
  QTest::mouseDClick(tool.statistics->tree->viewport(), Qt::LeftButton, {},
                     tool.statistics->tree->visualRect(busy_cell).center());
  dialogs.save_answer = out.filePath("long_concordance.xlsx");
  tool.save_concordance();
  // Time for the save to get under way and for its progress window to appear.
  QTest::qWait(1500);
  // The progress window is a window of its own, which root.grab() would leave out; window 0 stands
  // for the whole screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(out.filePath("saving.png"));
  // The save has to end before main returns and destroys the tool and its window.
  if (!QTest::qWaitFor([&] { return !tool.save_running(); }, 300000)) qFatal("save did not end");
  return 0;
}
