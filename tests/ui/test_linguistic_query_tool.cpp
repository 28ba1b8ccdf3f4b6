// The window end to end: real files in a temporary folder, the real core and
// search thread, and the dialogs answered through FakeDialogs.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTextEdit>
#include <QDir>
#include <QRegularExpression>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <memory>

#include "core/model/concordance.h"
#include "core/model/display_values.h"
#include "fake_dialogs.h"
#include "tests/ui/window_fixture.h"
#include "ui/concordance_model.h"
#include "ui/concordance_tab.h"
#include "ui/dispersion_plot.h"
#include "ui/dispersion_tab.h"
#include "ui/file_text_view.h"
#include "ui/linguistic_query_tool.h"
#include "ui/pattern_tester.h"
#include "ui/statistics_tab.h"
#include "tests/ui/temp_files.h"

using namespace quorvel;

namespace {

using testing::kSaveTimeoutMs;
using testing::kSearchTimeoutMs;
using testing::read_file;

// Drives the whole window as a user would and reads back table cells, concordance lines, the
// status line, message boxes, the clipboard and saved files. A typical test builds a Window, loads
// patterns and corpus through answered dialogs, waits for the search and then acts on the table;
// searched_window supplies the small corpus that many expected counts rest on. Searches, pattern
// loads and saves finish through the event loop, so their outcomes are waited for before they are
// read. Remembered settings are cleared before a test, but files in dir_ stay, so tests reusing a
// name overwrite it.
struct Window : testing::WindowFixture {
  QAbstractItemModel* table() const { return tool.statistics->tree->model(); }
  QAbstractItemModel* concordance() const { return tool.concordance->conc_tree->model(); }

  // The index comes from the view's own model, so the row is the one on screen, after sorting.
  // Column 0 holds the label and column 1 the first file.
  QString cell(int row, int column) const { return table()->index(row, column).data().toString(); }

  // A model without columns gives an empty list, which is what the statistics table has before its
  // first search.
  QStringList headings(const QAbstractItemModel* model) const {
    QStringList result;
    for (int c = 0; c < model->columnCount(); ++c) result << model->headerData(c, Qt::Horizontal).toString();
    return result;
  }

  // visualRect answers in the coordinates of the tree's viewport, so clicks at this point must be
  // sent to viewport() and not to the tree itself.
  QPoint cell_center(int row, int column) const {
    return tool.statistics->tree->visualRect(table()->index(row, column)).center();
  }
  void double_click(QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseDClick(target, button, {}, at);
  }

  // What the display drop-down's selection event delivers.
  void choose_display(const QString& mode) {
    // setCurrentIndex changes the selection but does not send textActivated, which Qt keeps for a
    // choice made by the user. That is why the signal is emitted by hand afterwards; without it
    // the window would not be told of a user's choice.
    tool.statistics->display_var->setCurrentIndex(tool.statistics->display_var->findText(mode));
    emit tool.statistics->display_var->textActivated(mode);
  }

  bool statistics_in_front() const { return tool.notebook->currentWidget() == tool.statistics; }
};


// A corpus big enough that a search is still running when the test acts.
QByteArray big_text(int sentences = 300000) {
  // One sentence is 35 bytes with seven words, one "not" and one "?", so the default 300,000
  // sentences make 10.5 million bytes. Tests that count lines rely on this: 200,000 sentences give
  // 200,000 matches of NEG.
  QByteArray text;
  for (int i = 0; i < sentences; ++i) text += "the quick brown fox does not jump? ";
  return text;
}

// NEG has two expressions, split at the semicolon, and its count is their sum. NONE matches
// nothing in the test corpora, which gives the table a row of zeros to click on and to save.
const QByteArray kPatterns = "NEG== \\bnot\\b; n't\nQ== \\?\nNONE== zzzz\n";

}  // namespace

class LinguisticQueryToolTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // Remembered settings go to a folder of this run's own.
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvelTests"));
    // Both names go into the path of a default-constructed QSettings, such as the one in init, so
    // they must be set before the first test begins.
    QCoreApplication::setApplicationName(QStringLiteral("test_linguistic_query_tool"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // setPath does not affect QSettings objects that already exist, so it has to run before a
    // window or a test creates one.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.filePath(QStringLiteral("settings")));
  }
  // Every test starts as a first run.
  void init() { QSettings().clear(); }

  void window_starts_with_its_settings_and_empty_tables() {
    Window w;
    QCOMPARE(w.root.windowTitle(), QString("Quorvel 3.3"));
    QCOMPARE(w.root.size(), QSize(1200, 700));
    QCOMPARE(w.tool.notebook->count(), 8);
    QCOMPARE(w.tool.notebook->tabText(0), QString("Statistics"));
    QCOMPARE(w.tool.notebook->tabText(1), QString("Concordance"));
    QVERIFY(w.statistics_in_front());

    QVERIFY(!w.tool.statistics->case_var->isChecked());
    QVERIFY(!w.tool.statistics->transpose_var->isChecked());
    QCOMPARE(w.tool.statistics->encoding_var->currentText(), QString("UTF-8"));
    QCOMPARE(w.tool.statistics->encoding_var->itemText(1), QString("ANSI"));
    QCOMPARE(w.tool.statistics->encoding_var->itemText(2), QString("Detect"));
    QVERIFY(w.tool.statistics->encoding_var->findText("UTF-16LE") > 2);
    QVERIFY(w.tool.statistics->encoding_var->findText("Shift_JIS") > 2);
    QCOMPARE(w.tool.statistics->display_var->currentText(), QString("Counts"));
    QCOMPARE(w.tool.statistics->display_var->count(), 3);
    QCOMPARE(w.tool.statistics->display_var->itemText(1), QString("Ratio"));
    QCOMPARE(w.tool.statistics->display_var->itemText(2), QString("tf-idf"));
    QCOMPARE(w.tool.statistics->progress->minimum(), 0);
    QCOMPARE(w.tool.statistics->progress->maximum(), 100);
    QCOMPARE(w.tool.statistics->progress->value(), 0);

    QCOMPARE(w.table()->columnCount(), 0);
    QCOMPARE(w.headings(w.concordance()), QStringList({"FILE", "LEFT", "NODE", "RIGHT", "JUDGEMENT"}));
    const QList<int> widths = {150, 400, 200, 400};
    for (int c = 0; c < 4; ++c) QCOMPARE(w.tool.concordance->conc_tree->horizontalHeader()->sectionSize(c), widths[c]);

    QStringList groups;
    for (auto* group : w.tool.statistics->findChildren<QGroupBox*>()) groups << group->title();
    QCOMPARE(groups, QStringList({"Pattern Settings", "Corpus Settings", "Analysis", "Notes"}));
    QStringList buttons;
    for (QWidget* tab : std::initializer_list<QWidget*>{w.tool.statistics, w.tool.concordance}) {
      for (auto* button : tab->findChildren<QPushButton*>()) buttons << button->text().remove('&');
    }
    QCOMPARE(buttons, QStringList({"Pattern File", "Corpus Files", "Search", "Stop", "Save", "Save concordance"}));

    auto* notes = w.tool.statistics->findChildren<QGroupBox*>().last()->findChild<QLabel*>();
    QCOMPARE(notes->text(),
             QString("1. Prepare a pattern file (TXT) using the format \"LABEL== regex pattern 1; regex pattern 2; "
                     "... regex pattern n\".\n"
                     "2. Click the \"Pattern File\" button and upload the pattern file.\n"
                     "3. Click the \"Corpus Files\" button, upload your TXT corpus files, and choose the correct "
                     "encoding.\n"
                     "4. Click \"Search\" to run the analysis.\n"
                     "5. Switch the results view with the dropdown (Counts/Ratio/tf-idf) as needed.\n"
                     "6. Double-click any number in the table to open its concordance lines in the \"Concordance\" "
                     "tab.\n"
                     "7. Click \"Save\" to export results; tick \"Transpose\" if you prefer files as rows.\n"));
  }

  // ---- Commands through their dialogs ---------------------------------

  void pattern_file_command_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text_start");
    QTest::addColumn<int>("labels");
    // A null answer stands for a dialog closed without a choice: the dialog was still asked for,
    // but no box follows and the patterns stay empty.
    QTest::newRow("cancelled") << QString() << 0 << QString() << QString() << 0;
    QTest::newRow("loaded") << write_file(dir_, "patterns.txt", kPatterns) << 1 << "Success"
                            << "Loaded 3 patterns." << 3;
    // Only the start of the text is compared, because the reason that follows it is not fixed by
    // this test.
    QTest::newRow("missing") << dir_.filePath("absent.txt") << 1 << "Error" << "Failed to load pattern file: " << 0;
  }
  void pattern_file_command() {
    QFETCH(QString, answer);
    QFETCH(int, boxes);
    QFETCH(QString, title);
    QFETCH(QString, text_start);
    QFETCH(int, labels);
    Window w;
    w.load_patterns(answer);
    QCOMPARE(w.dialogs.requests.size(), std::size_t{1});
    QCOMPARE(w.dialogs.requests[0].filter, QString("Text files (*.txt)"));
    QCOMPARE(int(w.dialogs.messages.size()), boxes);
    // The first message exists only when a box was expected, so the cancelled row must not reach
    // messages[0].
    if (boxes == 1) {
      QCOMPARE(QString::fromStdString(w.dialogs.messages[0].title), title);
      QVERIFY2(QString::fromStdString(w.dialogs.messages[0].text).startsWith(text_start),
               w.dialogs.messages[0].text.c_str());
    }
    QCOMPARE(int(w.tool.state().patterns.size()), labels);
  }

  // An expression that cannot compile is named as the file loads, before
  // any search; the success box stays as it was.
  void invalid_expressions_are_listed_as_the_pattern_file_loads() {
    Window w;
    // BAD has an unclosed group beside the valid "ok", and Q has a repeat whose bounds are
    // reversed. The count in the success box is one of labels, so it stays 3 although two
    // expressions are unusable.
    w.load_patterns(write_file(dir_, "bad.txt", "NEG== \\bnot\\b\nBAD== (not; ok\nQ== a{2,1}\n"));
    QCOMPARE(w.dialogs.messages.back().text, std::string("Loaded 3 patterns."));
    const QStringList notices = w.tool.statistics->notices_var->text().split('\n');
    QCOMPARE(notices.size(), 2);
    QVERIFY2(notices[0].startsWith("Invalid expression skipped in label BAD: '(not': ") &&
                 notices[0].contains("position"),
             qPrintable(notices[0]));
    QVERIFY2(notices[1].startsWith("Invalid expression skipped in label Q: 'a{2,1}': ") &&
                 notices[1].contains("position"),
             qPrintable(notices[1]));
    QVERIFY(!w.tool.statistics->notices_var->isHidden());
  }

  void corpus_files_command_counts_distinct_file_names() {
    // A second folder is needed because two files of the same name cannot stand in one folder.
    QTemporaryDir other;
    Window w;
    w.load_corpus({});
    QVERIFY(w.dialogs.messages.empty());
    QCOMPARE(w.dialogs.requests.at(0).kind, QString("open many"));
    QCOMPARE(w.dialogs.requests.at(0).filter, QString("Text files (*.txt)"));

    // Three paths carry two different names, a.txt twice and b.txt once, so the message must say 2
    // and not 3.
    w.load_corpus({write_file(dir_, "a.txt", "x"), write_file(dir_, "b.txt", "y"), write_file(other, "a.txt", "z")});
    QCOMPARE(w.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(w.dialogs.messages[0].title, std::string("Success"));
    QCOMPARE(w.dialogs.messages[0].text, std::string("Loaded 2 corpus files."));
  }

  void search_is_refused_without_inputs_data() {
    QTest::addColumn<QByteArray>("patterns");
    QTest::addColumn<bool>("with_corpus");
    QTest::newRow("nothing loaded") << QByteArray() << false;
    QTest::newRow("patterns only") << kPatterns << false;
    // The line has no "==", so this file loads but yields no label. The corpus is present here,
    // which leaves the empty pattern set as the one cause of the refusal.
    QTest::newRow("pattern file without labels") << QByteArray("no label here\n") << true;
  }
  void search_is_refused_without_inputs() {
    QFETCH(QByteArray, patterns);
    QFETCH(bool, with_corpus);
    Window w;
    // Empty patterns mean that no pattern file is loaded at all, which is a different case from
    // loading a file without labels.
    if (!patterns.isEmpty()) w.load_patterns(write_file(dir_, "refusal.txt", patterns));
    if (with_corpus) w.load_corpus({write_file(dir_, "a.txt", "not")});
    // Loading the inputs has put up boxes of its own. They are dropped so that the count of 1
    // below covers just the refusal.
    w.dialogs.messages.clear();

    w.tool.run_search();
    QVERIFY(!w.tool.search_running());
    QCOMPARE(w.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(w.dialogs.messages[0].kind, UserMessage::Kind::error);
    QCOMPARE(w.dialogs.messages[0].title, std::string("Error"));
    QCOMPARE(w.dialogs.messages[0].text, std::string("Please load pattern and corpus files first."));
  }

  void saving_nothing_is_refused_before_any_dialog() {
    Window w;
    w.tool.save_results();
    w.tool.save_concordance();
    QVERIFY(w.dialogs.requests.empty());
    // Both saves are refused before a file is asked for, but not alike: missing results are an
    // error, and missing concordance lines are a warning.
    QCOMPARE(w.dialogs.messages.size(), std::size_t{2});
    QCOMPARE(w.dialogs.messages[0].kind, UserMessage::Kind::error);
    QCOMPARE(w.dialogs.messages[0].text, std::string("No results to save."));
    QCOMPARE(w.dialogs.messages[1].kind, UserMessage::Kind::warning);
    QCOMPARE(w.dialogs.messages[1].title, std::string("Warning"));
    QCOMPARE(w.dialogs.messages[1].text, std::string("No concordance lines to save."));
  }

  void save_writes_the_mode_shown_and_cancel_writes_nothing() {
    Window w;
    searched_window(w);
    w.dialogs.messages.clear();

    w.dialogs.save_answer = QString();
    w.tool.save_results();
    QVERIFY(w.dialogs.messages.empty());
    QCOMPARE(w.dialogs.requests.back().filter,
             QString("CSV (UTF-8) (*.csv);;Text (Tab-separated) (*.txt);;Excel workbook (*.xlsx)"));
    QCOMPARE(w.dialogs.requests.back().default_suffix, QString("csv"));

    w.choose_display("Ratio");
    // Transposed, the files become rows, so the saved heading begins with FILES and goes on with
    // the labels, and the next line begins with a.txt.
    w.tool.statistics->transpose_var->setChecked(true);
    const QString path = dir_.filePath("results.csv");
    w.dialogs.save_answer = path;
    w.tool.save_results();
    w.tool.statistics->transpose_var->setChecked(false);  // what was asked for is what gets written
    QTRY_COMPARE(w.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(w.dialogs.messages.back().text, "Results saved to " + path.toStdString());
    const QList<QByteArray> lines = read_file(path).split('\n');
    // The literal is split after the byte-order mark because F is a hex digit: written in one
    // piece, the escape \xBF would take in the F of FILES. The adjoining literals are joined after
    // the escapes have been read.
    QCOMPARE(lines[0], QByteArray("\xEF\xBB\xBF" "FILES,NEG,Q,NONE"));
    QVERIFY2(lines[1].startsWith("a.txt,") && lines[1].contains('.'), lines[1].constData());
  }

  void the_formula_guard_is_a_remembered_menu_choice_for_text_saves() {
    const QString path = dir_.filePath("guarded.csv");
    {
      Window w;
      // The label itself begins with "=" and the corpus file's name with "+", so both a row label
      // and a column heading test the guard.
      w.load_patterns(write_file(dir_, "formulas.txt", "=NEG== not\n"));
      w.load_corpus({write_file(dir_, "+a.txt", "not")});
      QVERIFY(w.search_and_wait());
      auto* guard = w.root.findChild<QAction*>(QStringLiteral("guard_formulas"));
      QVERIFY(guard != nullptr);
      QVERIFY(guard->isCheckable());
      QVERIFY(!guard->isChecked());  // the exact text unless asked
      w.dialogs.messages.clear();
      w.dialogs.save_answer = path;
      w.tool.save_results();
      QTRY_COMPARE(w.dialogs.messages.size(), std::size_t{1});
      QCOMPARE(read_file(path), QByteArray("\xEF\xBB\xBF" "PATTERN,+a.txt\n=NEG,1\n"));
      // The tick is the last act in this block. The window is destroyed right after it, so the
      // window below can know the choice only from the settings.
      guard->setChecked(true);
    }
    Window w;
    // Both files were written in the block above and are still in dir_, so the second window
    // searches exactly the same input.
    w.load_patterns(dir_.filePath("formulas.txt"));
    w.load_corpus({dir_.filePath("+a.txt")});
    QVERIFY(w.search_and_wait());
    QVERIFY(w.root.findChild<QAction*>(QStringLiteral("guard_formulas"))->isChecked());
    w.dialogs.messages.clear();
    w.dialogs.save_answer = path;
    w.tool.save_results();
    QTRY_COMPARE(w.dialogs.messages.size(), std::size_t{1});
    // With the guard on, an apostrophe goes before the two texts, "+a.txt" and "=NEG"; the heading
    // PATTERN and the count 1 are unchanged.
    QCOMPARE(read_file(path), QByteArray("\xEF\xBB\xBF" "PATTERN,'+a.txt\n'=NEG,1\n"));
  }

  void save_concordance_writes_the_lines_on_screen() {
    Window w;
    searched_window(w);
    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(1, 1));  // Q in a.txt
    const QString path = dir_.filePath("lines.txt");
    w.dialogs.save_answer = path;
    w.dialogs.messages.clear();
    w.tool.save_concordance();
    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(0, 1));  // what was shown is what gets written
    QTRY_COMPARE(w.dialogs.messages.size(), std::size_t{1});

    QCOMPARE(w.dialogs.requests.back().filter, QString("Excel files (*.xlsx);;Text (Tab-separated) (*.txt)"));
    QCOMPARE(w.dialogs.requests.back().default_suffix, QString("xlsx"));
    QCOMPARE(w.dialogs.messages.back().text, "Concordance saved to " + path.toStdString());
    // trimmed drops the line break at the end, which would otherwise add an empty entry to the
    // split and make the count 4 instead of 3.
    const QList<QByteArray> lines = read_file(path).trimmed().split('\n');
    QCOMPARE(lines.size(), 1 + 2);  // Q in a.txt
    QCOMPARE(lines[0], QByteArray("\xEF\xBB\xBF" "FILE\tLEFT\tNODE\tRIGHT"));
    QVERIFY(lines[1].startsWith("a.txt\t"));
    QVERIFY(lines[1].contains("\t?\t"));
  }

  // ---- Search, notices and the table ------------------------------------

  void progress_follows_the_notices_and_the_table_fills_on_completion() {
    Window w;
    w.load_patterns(write_file(dir_, "p.txt", kPatterns));
    QStringList corpus;
    for (QString name : {"one.txt", "two.txt", "three.txt", "four.txt"}) {
      // The text gives the same counts in all four files: NEG 2, Q 1 and NONE 0. The cells checked
      // below come from different columns for that reason.
      corpus << write_file(dir_, name, "it is not here? not at all");
    }
    w.load_corpus(corpus);
    QVERIFY(w.search_and_wait());
    QCOMPARE(w.tool.statistics->progress->value(), 100);

    // The bar is reset by the next search's first notice, not before.
    QSignalSpy values(w.tool.statistics->progress, &QProgressBar::valueChanged);
    // The spy was attached after the first search, with the bar at 100. QProgressBar signals only
    // a changed value, so the 0 seen first proves that the second search reset the bar.
    QVERIFY(w.search_and_wait());
    QList<int> seen;
    for (const auto& call : values) seen << call.at(0).toInt();
    // Four files give steps of a quarter each: 1 of 4 is 25, 2 of 4 is 50, and so on to 100.
    QCOMPARE(seen, QList<int>({0, 25, 50, 75, 100}));
    QCOMPARE(w.tool.statistics->progress->value(), 100);

    QCOMPARE(w.headings(w.table()), QStringList({"PATTERN", "one.txt", "two.txt", "three.txt", "four.txt"}));
    QCOMPARE(w.table()->rowCount(), 3);
    QCOMPARE(w.cell(0, 0), QString("NEG"));
    QCOMPARE(w.cell(0, 1), QString("2"));
    QCOMPARE(w.cell(1, 4), QString("1"));
    QCOMPARE(w.cell(2, 2), QString("0"));
    const auto alignment = w.table()->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    QVERIFY(alignment & Qt::AlignRight);
    QHeaderView* header = w.tool.statistics->tree->header();
    QCOMPARE(header->sectionSize(0), 150);
    QCOMPARE(header->sectionSize(1), 120);
    QCOMPARE(header->minimumSectionSize(), 100);
  }

  void display_modes_refill_with_their_values() {
    Window w;
    w.choose_display("Ratio");  // before any search
    QCOMPARE(w.table()->columnCount(), 0);
    QCOMPARE(w.table()->rowCount(), 0);

    searched_window(w);
    w.tool.statistics->tree->header()->resizeSection(1, 300);  // a refill sets the widths again
    // NEG in a.txt: 3 matches in 7 words, in 1 of the 2 files.
    const std::pair<const char*, const char*> shown[] = {
        {"Ratio", "428.571"},   // 3 / 7 · 1000
        {"tf-idf", "0.2971"},   // 3 / 7 · ln 2
        {"Counts", "3"},
    };
    for (const auto& [mode, text] : shown) {
      w.choose_display(mode);
      QCOMPARE(w.tool.statistics->tree->header()->sectionSize(1), 120);
      QCOMPARE(display_mode_name(w.tool.display_mode()), std::string_view(mode));
      QCOMPARE(w.cell(0, 1), QString(text));
    }
  }

  void rows_follow_the_loaded_patterns_and_columns_the_last_search() {
    Window w;
    w.load_patterns(write_file(dir_, "ab.txt", "A== a\nB== b\n"));
    w.load_corpus({write_file(dir_, "ab-corpus.txt", "a b b")});
    QVERIFY(w.search_and_wait());
    // The new file drops A, keeps B and adds C, which the finished search did not look for.
    w.load_patterns(write_file(dir_, "bc.txt", "B== b\nC== c\n"));
    QCOMPARE(w.cell(0, 0), QString("A"));  // loading does not refill

    w.choose_display("Counts");  // the mode already shown still refills
    QCOMPARE(w.table()->rowCount(), 2);
    QCOMPARE(w.cell(0, 0), QString("B"));
    QCOMPARE(w.cell(1, 0), QString("C"));
    // C was not part of the last search, so its cell reads 0 instead of being empty or starting a
    // search.
    QCOMPARE(w.cell(1, 1), QString("0"));
  }

  void failed_search_shows_its_error_and_the_previous_search_stays_data() {
    QTest::addColumn<int>("missing");          // which of three files cannot be read
    QTest::addColumn<int>("progress");
    // One of three files was finished before the missing one was reached, so the bar rests at 33;
    // with the first file missing it does not get past 0.
    QTest::newRow("second file missing") << 1 << 33;
    QTest::newRow("first file missing") << 0 << 0;
  }
  // The last completed search stays the table's search after a failure:
  // for a refill in any mode, a double-click and Save, as the status says.
  void failed_search_shows_its_error_and_the_previous_search_stays() {
    QFETCH(int, missing);
    QFETCH(int, progress);
    Window w;
    searched_window(w);
    const QString before = w.cell(0, 1);
    QStringList corpus = {write_file(dir_, "first.txt", "not"), write_file(dir_, "second.txt", "not"),
                          write_file(dir_, "third.txt", "not")};
    // The missing path takes the place of one of the three files, so the corpus still has three
    // entries and the expected percentages hold.
    corpus[missing] = dir_.filePath("missing.txt");
    w.load_corpus(corpus);
    w.dialogs.messages.clear();

    QVERIFY(w.search_and_wait());
    QCOMPARE(w.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(w.dialogs.messages[0].kind, UserMessage::Kind::error);
    QCOMPARE(w.dialogs.messages[0].title, std::string("Search Error"));
    QVERIFY(!w.dialogs.messages[0].text.empty());
    // The bar stays where the failed search got to and does not jump to 100 as it does after a
    // completed one.
    QCOMPARE(w.tool.statistics->progress->value(), progress);
    QVERIFY2(w.tool.status_var->text().endsWith("Search failed: the table shows the previous search"),
             qPrintable(w.tool.status_var->text()));
    expect_previous_search_everywhere(w, before);
  }

  void a_new_search_wholly_replaces_a_running_one() {
    Window w;
    w.load_patterns(write_file(dir_, "slow.txt", "WORD== \\w+\nNEG== not\n"));
    w.load_corpus({write_file(dir_, "big1.txt", big_text()), write_file(dir_, "big2.txt", big_text())});
    w.tool.run_search();
    QVERIFY(w.tool.search_running());

    w.load_patterns(write_file(dir_, "fast.txt", "Q== \\?\n"));
    w.load_corpus({write_file(dir_, "small.txt", "one? two?")});
    QVERIFY(w.search_and_wait());

    QCOMPARE(w.headings(w.table()), QStringList({"PATTERN", "small.txt"}));
    QCOMPARE(w.table()->rowCount(), 1);
    QCOMPARE(w.cell(0, 1), QString("2"));
    QCOMPARE(w.tool.state().last_search().files().size(), std::size_t{1});
    QCOMPARE(w.tool.state().last_search().files()[0]->file_name, std::string("small.txt"));
    QCOMPARE(w.tool.statistics->progress->value(), 100);
  }

  void destroying_the_window_during_a_search_is_safe() {
    // The window is held by a unique_ptr so that the test can destroy it at a chosen moment, in
    // the middle of the search, and go on running.
    auto doomed = std::make_unique<Window>();
    doomed->load_patterns(write_file(dir_, "slow2.txt", "WORD== \\w+\n"));
    doomed->load_corpus({write_file(dir_, "big3.txt", big_text()), write_file(dir_, "big4.txt", big_text())});
    doomed->tool.run_search();
    doomed.reset();

    // The orphaned worker finishes or stops while another window searches
    // and its event loop runs; its late notices must reach nothing.
    Window survivor;
    searched_window(survivor);
    QCOMPARE(survivor.cell(0, 1), QString("3"));
  }

  // ---- Double-click into the concordance -------------------------------

  void double_click_opens_only_a_cell_with_matches_data() {
    // The word in "where" picks the branch in the test body. "cell" has no branch of its own and
    // falls to the last one.
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("opens");
    QTest::newRow("heading") << "heading" << false;
    QTest::newRow("PATTERN column") << "pattern" << false;
    QTest::newRow("count 0") << "zero" << false;
    QTest::newRow("below the last row") << "below" << false;
    QTest::newRow("secondary button") << "right button" << false;
    QTest::newRow("cell with matches") << "cell" << true;
  }
  void double_click_opens_only_a_cell_with_matches() {
    QFETCH(QString, where);
    QFETCH(bool, opens);
    Window w;
    searched_window(w);
    w.dialogs.messages.clear();
    QWidget* viewport = w.tool.statistics->tree->viewport();
    if (where == "heading") {
      QHeaderView* header = w.tool.statistics->tree->header();
      // A header has a viewport of its own, and sectionViewportPosition is measured in it. Ten
      // pixels further in lies inside the first file's section, clear of its edge.
      w.double_click(header->viewport(), QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
    } else if (where == "pattern") {
      w.double_click(viewport, w.cell_center(0, 0));
    } else if (where == "zero") {
      w.double_click(viewport, w.cell_center(0, 2));  // NEG in b.txt
    } else if (where == "below") {
      // Row 2 is the last one, so three row heights below its centre is blank space in the tree
      // where no index is found.
      w.double_click(viewport, w.cell_center(2, 1) + QPoint(0, 3 * w.tool.statistics->tree->visualRect(w.table()->index(2, 1)).height()));
    } else if (where == "right button") {
      w.double_click(viewport, w.cell_center(0, 1), Qt::RightButton);
    } else {
      w.double_click(viewport, w.cell_center(0, 1));  // NEG in a.txt
    }

    QVERIFY(w.dialogs.messages.empty());
    QCOMPARE(w.statistics_in_front(), !opens);
    // NEG has three matches in a.txt. In the rows that must open nothing the concordance keeps its
    // initial 0 lines.
    QCOMPARE(w.concordance()->rowCount(), opens ? 3 : 0);
    if (opens) {
      const QModelIndex first = w.concordance()->index(0, 0);
      QCOMPARE(first.data().toString(), QString("a.txt"));
      QCOMPARE(first.siblingAtColumn(2).data().toString(), QString("not"));
    }
  }

  void a_second_cell_replaces_the_first_and_enter_opens_like_a_double_click() {
    Window w;
    searched_window(w);
    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(0, 1));
    QCOMPARE(w.concordance()->rowCount(), 3);

    w.tool.notebook->setCurrentWidget(w.tool.statistics);
    w.tool.statistics->tree->setFocus();
    // The start cell is Q in a.txt, so one step to the right changes the file and keeps the label.
    // Enter then has to use the column as well as the row.
    w.tool.statistics->tree->setCurrentIndex(w.table()->index(1, 1));
    QTest::keyClick(w.tool.statistics->tree, Qt::Key_Right);  // the keyboard walks cells, not rows
    QCOMPARE(w.tool.statistics->tree->currentIndex(), w.table()->index(1, 2));  // Q in b.txt
    QTest::keyClick(w.tool.statistics->tree, Qt::Key_Return);
    QVERIFY(!w.statistics_in_front());
    // One line, not four: the lines of the second cell take the place of the three shown before.
    QCOMPARE(w.concordance()->rowCount(), 1);
    QCOMPARE(w.concordance()->index(0, 0).data().toString(), QString("b.txt"));
    QCOMPARE(w.concordance()->index(0, 2).data().toString(), QString("?"));
  }

  void concordance_lines_line_up_on_the_match() {
    Window w;
    searched_window(w);
    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(0, 1));
    const QModelIndex left = w.concordance()->index(0, 1);
    QVERIFY(left.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    QVERIFY(left.siblingAtColumn(2).data(Qt::FontRole).value<QFont>().bold());

    // NODE is fitted to the matches, so the right context follows them
    // directly; it never cuts the widest one short.
    QHeaderView* header = w.tool.concordance->conc_tree->horizontalHeader();
    // NODE began at 200 pixels; with the matches "not", "n't" and "Not" it is now below 100. The
    // text is measured in bold because the match is drawn bold and so needs more room.
    const int fitted = header->sectionSize(2);
    QFont bold = w.tool.concordance->conc_tree->font();
    bold.setBold(true);
    QVERIFY(fitted < 100);
    QVERIFY(fitted > QFontMetrics(bold).horizontalAdvance("not"));

    // Resizing below a column's own minimum is held back to it.
    header->resizeSection(1, 50);
    // LEFT has a minimum of 200 pixels, while the minimum of NODE is the width fitted to its
    // matches, so the two columns stop at different points.
    QCOMPARE(header->sectionSize(1), 200);
    header->resizeSection(2, 10);
    QCOMPARE(header->sectionSize(2), fitted);
  }

  void stored_data_missing_selects_and_empties_the_concordance_with_a_warning() {
    Window w;
    // The expression x* can match nothing at all, so it finds one empty match in an empty file.
    // That gives a cell whose count is 1 but for which no line is stored.
    w.load_patterns(write_file(dir_, "empty-match.txt", "NEG== not\nEMPTY== x*\n"));
    w.load_corpus({write_file(dir_, "words.txt", "not not"), write_file(dir_, "empty.txt", "")});
    QVERIFY(w.search_and_wait());
    QCOMPARE(w.cell(1, 2), QString("1"));  // the empty match in the empty file

    // The concordance is filled with two lines first; otherwise the 0 rows expected after the
    // second double-click would prove nothing.
    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(0, 1));
    QCOMPARE(w.concordance()->rowCount(), 2);
    w.tool.notebook->setCurrentWidget(w.tool.statistics);
    w.dialogs.messages.clear();

    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(1, 2));
    // Unlike a cell with count 0, this one does open the Concordance tab, so the warning and the
    // emptied list are seen together.
    QVERIFY(!w.statistics_in_front());
    QCOMPARE(w.concordance()->rowCount(), 0);
    QCOMPARE(w.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(w.dialogs.messages[0].kind, UserMessage::Kind::warning);
    QCOMPARE(w.dialogs.messages[0].title, std::string("Concordance"));
    QCOMPARE(w.dialogs.messages[0].text, std::string(kConcordanceDataMissing));
  }

  // A search whose files are all beyond the budget keeps their counts only;
  // a double-click finds the cell's lines again, off the GUI thread, the
  // same lines as a search that kept them, and the plot the same ticks. A
  // file changed since is named instead.
  void lines_beyond_the_budget_are_found_again_and_a_changed_file_is_named() {
    std::vector<std::vector<QString>> kept_lines;
    for (const bool within_budget : {true, false}) {
      Window w;
      if (!within_budget) w.tool.set_kept_lines_budget(0);
      searched_window(w);
      QCOMPARE(w.tool.state().last_search().files()[0]->text == nullptr, !within_budget);
      w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(0, 1));  // NEG in a.txt
      QTRY_COMPARE(w.concordance()->rowCount(), 3);
      std::vector<QString> lines;
      for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) lines.push_back(w.concordance()->index(row, column).data().toString());
      }
      if (within_budget) {
        kept_lines.push_back(lines);
        continue;
      }
      QCOMPARE(lines, kept_lines[0]);

      w.tool.plot_dispersion(QStringLiteral("NEG"));
      QTRY_COMPARE(w.tool.dispersion->plot->plot().strips.size(), std::size_t{2});
      QCOMPARE(w.tool.dispersion->plot->plot().strips[0].spans->size(), std::size_t{3});

      // A label over every file would hold both texts at once: more than a budget of 0.
      w.dialogs.messages.clear();
      w.tool.open_label_concordance("NEG");
      QCOMPARE(w.dialogs.messages.size(), std::size_t{1});
      QCOMPARE(w.dialogs.messages[0].text, std::string("The lines of this label over every file need 1 MB of text, "
                                                       "more than the 0 MB that may be kept at once. Open one "
                                                       "file's cell instead."));

      write_file(dir_, "a.txt", "I do not know. Don't? Not now!");  // the same size, other bytes
      w.dialogs.messages.clear();
      w.tool.notebook->setCurrentWidget(w.tool.statistics);
      w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(1, 1));  // Q in a.txt
      QTRY_COMPARE(w.dialogs.messages.size(), std::size_t{1});
      QCOMPARE(w.dialogs.messages[0].kind, UserMessage::Kind::warning);
      QCOMPARE(w.dialogs.messages[0].text, std::string("a.txt has changed since the search; search again"));
      QCOMPARE(w.concordance()->rowCount(), 3);  // what was on screen stays
    }
  }

  // ---- What the window must not hide or mislead about -------------------

  void invalid_expressions_are_listed_once_per_search_until_the_next() {
    Window w;
    // BAD keeps one valid expression beside the unclosed one, so a single bad expression must not
    // cost the label its whole count.
    w.load_patterns(write_file(dir_, "invalid.txt", "BAD== (unclosed; not\nGOOD== not\n"));
    w.load_corpus({write_file(dir_, "a.txt", "not"), write_file(dir_, "b.txt", "not")});
    QVERIFY(w.search_and_wait());
    QVERIFY(w.tool.statistics->notices_var->isVisible());
    const QStringList lines = w.tool.statistics->notices_var->text().split('\n');
    QCOMPARE(lines.size(), 1);  // once, though both files were searched
    QVERIFY2(lines[0].contains("BAD") && lines[0].contains("'(unclosed'"), qPrintable(lines[0]));
    QCOMPARE(w.cell(0, 1), QString("1"));  // the label's other expression still counts

    // Only the patterns are replaced; the corpus stays loaded. The next search finds no invalid
    // expression, so the notice line is hidden.
    w.load_patterns(write_file(dir_, "valid.txt", "GOOD== not\n"));
    QVERIFY(w.search_and_wait());
    QVERIFY(!w.tool.statistics->notices_var->isVisible());
  }

  void undecodable_bytes_are_reported_with_the_other_encoding_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("suggested");
    QTest::newRow("read as UTF-8") << "UTF-8" << "ANSI";
    QTest::newRow("read as ANSI") << "ANSI" << "UTF-8";
  }
  void undecodable_bytes_are_reported_with_the_other_encoding() {
    QFETCH(QString, encoding);
    QFETCH(QString, suggested);
    Window w;
    w.load_patterns(write_file(dir_, "umlaut.txt", "U== \\w+\n"));
    // Windows-1252 "Ärger über" has two bytes that are not UTF-8; as ANSI,
    // 0x81 and 0x9D are the bytes it cannot decode.
    const QByteArray content = encoding == "UTF-8" ? QByteArray("\xC4rger \xFC" "ber") : QByteArray("a\x81 b\x9D\x81");
    w.load_corpus({write_file(dir_, "clean.txt", "plain words"), write_file(dir_, "german.txt", content)});
    w.tool.statistics->encoding_var->setCurrentText(encoding);
    QVERIFY(w.search_and_wait());
    const QString notice = w.tool.statistics->notices_var->text();
    // The two umlaut bytes give 2 for UTF-8. For ANSI, 0x81 stands twice and 0x9D once, which
    // gives 3, so repeated bytes are counted separately.
    QVERIFY2(notice.startsWith(encoding == "UTF-8" ? "german.txt: 2 bytes" : "german.txt: 3 bytes"),
             qPrintable(notice));
    // The space before the name and the colon after it tie the match to the suggested encoding,
    // not to a name that merely contains it.
    QVERIFY2(notice.contains(" " + suggested + ":"), qPrintable(notice));
    QVERIFY(!notice.contains("clean.txt"));
  }

  // Bytes that decode without loss can still be the wrong encoding: UTF-8
  // read as ANSI turns every umlaut into two letters and the count of an
  // umlaut label into 0, with nothing dropped to give it away.
  void a_wrong_encoding_without_lost_bytes_is_named_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("notice");
    QTest::newRow("UTF-8 read as ANSI")
        << "ANSI" << QByteArray("Der B\xC3\xA4r \xC3\xBC" "ber die Br\xC3\xBC" "cke")
        << "german.txt: read as ANSI, but it looks like UTF-8: its accented letters and symbols are counted "
           "wrongly; choose UTF-8 and search again.";
    // The text has zero bytes, so its length of 8 is passed along: two bytes of mark and three
    // characters of two bytes. Without the length, QByteArray would stop at the first zero.
    QTest::newRow("UTF-16 read as UTF-8")
        << "UTF-8" << QByteArray("\xFF\xFE" "B\0\xE4\0r\0", 8)
        << "german.txt: read as UTF-8, but it looks like UTF-16LE: its counts are meaningless; choose UTF-16LE or "
           "Detect and search again.";
    // Without a byte-order mark it was taken for ANSI text as UTF-8, and
    // read as ANSI it was not named at all.
    QTest::newRow("UTF-16 without a mark read as UTF-8")
        << "UTF-8" << QByteArray("B\0\xE4\0r\0 \0\xFC\0" "b\0e\0r\0", 16)
        << "german.txt: read as UTF-8, but it looks like UTF-16LE: its counts are meaningless; choose UTF-16LE or "
           "Detect and search again.";
    // The zero comes before each letter here, so the high byte stands first and the expected name
    // is UTF-16BE. There is no mark, and the length counts three characters of two bytes.
    QTest::newRow("UTF-16 without a mark read as ANSI")
        << "ANSI" << QByteArray("\0B\0\xE4\0r", 6)
        << "german.txt: read as ANSI, but it looks like UTF-16BE: its counts are meaningless; choose UTF-16BE or "
           "Detect and search again.";
  }
  void a_wrong_encoding_without_lost_bytes_is_named() {
    QFETCH(QString, encoding);
    QFETCH(QByteArray, content);
    QFETCH(QString, notice);
    Window w;
    w.load_patterns(write_file(dir_, "umlaut.txt", "U== [\u00E4\u00FC]\n"));
    w.load_corpus({write_file(dir_, "clean.txt", "plain words"), write_file(dir_, "german.txt", content)});
    w.tool.statistics->encoding_var->setCurrentText(encoding);
    QVERIFY(w.search_and_wait());
    // The whole text is compared, so the clean file beside it must not add a line of its own.
    QCOMPARE(w.tool.statistics->notices_var->text(), notice);
  }

  // Detect names each file's encoding under the table and counts as the
  // right choice would: "Bär über Brücken" in UTF-16LE with its mark.
  void detect_names_each_files_encoding() {
    Window w;
    w.load_patterns(write_file(dir_, "umlaut.txt", "U== [\u00E4\u00FC]\n"));
    // The length is 34: two bytes for the mark and 16 characters of two bytes. The literal is
    // broken before "b" and "c" because both are hex digits; without the break before "b" it would
    // still follow a zero escape, so the breaks mainly keep the words readable.
    const QByteArray utf16("\xFF\xFE" "B\0\xE4\0r\0 \0\xFC\0" "b\0e\0r\0 \0B\0r\0\xFC\0" "c\0k\0e\0n\0", 34);
    w.load_corpus({write_file(dir_, "clean.txt", "plain words"), write_file(dir_, "german.txt", utf16)});
    w.tool.statistics->encoding_var->setCurrentText("Detect");
    QVERIFY(w.search_and_wait());
    QCOMPARE(w.tool.statistics->notices_var->text(),
             QString("clean.txt: detected as UTF-8.\ngerman.txt: detected as UTF-16LE."));
    // The text holds one "ä" and two "ü", so the label counts 3. That is possible only if the file
    // was decoded as the notice says.
    QCOMPARE(w.cell(0, 2), QString("3"));
  }

  void save_during_a_search_writes_the_table_on_screen() {
    Window w;
    searched_window(w);
    w.load_corpus({write_file(dir_, "big5.txt", big_text()), write_file(dir_, "big6.txt", big_text()),
                   write_file(dir_, "big7.txt", big_text())});
    // Nothing of the new search reaches the state before the event loop
    // runs again, so what follows happens while it runs, on any machine.
    w.tool.run_search();
    QVERIFY(w.tool.search_running());
    // A mode change shows the same search, not the new one's first files.
    w.choose_display("Ratio");
    QCOMPARE(w.headings(w.table()), QStringList({"PATTERN", "a.txt", "b.txt"}));
    w.choose_display("Counts");
    const QString path = dir_.filePath("during.csv");
    w.dialogs.save_answer = path;
    w.dialogs.messages.clear();
    w.tool.save_results();
    // Waiting here runs the event loop, so notices of the new search may arrive while the file is
    // being written. The file must still hold a.txt and b.txt.
    QTRY_COMPARE(w.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(w.dialogs.messages[0].text, "Results saved to " + path.toStdString());
    const QList<QByteArray> lines = read_file(path).split('\n');
    QCOMPARE(lines[0], QByteArray("\xEF\xBB\xBF" "PATTERN,a.txt,b.txt"));
    QCOMPARE(lines[1], QByteArray("NEG,3,0"));
    // Nothing below needs the three big files, so their search is ended instead of being left to
    // run on.
    w.tool.stop_search();
  }

  void concordance_view_has_no_type_ahead() {
    Window w;
    searched_window(w);
    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(0, 1));
    w.tool.concordance->conc_tree->setFocus();
    w.tool.concordance->conc_tree->setCurrentIndex(w.concordance()->index(0, 0));
    QTest::keyClicks(w.tool.concordance->conc_tree, "a.txt");  // would walk the rows with type-ahead
    QCOMPARE(w.tool.concordance->conc_tree->currentIndex().row(), 0);
  }

  // ---- Stop and the status line -------------------------------------------

  void status_line_follows_the_search() {
    Window w;
    QVERIFY(w.tool.status_var->text().startsWith("No pattern file \u00B7 No corpus files"));
    searched_window(w);
    const QString done = w.tool.status_var->text();
    // The 8 words are the 7 of a.txt and the 1 of b.txt. The text is matched in pieces because
    // what the status says between and after them is not fixed here.
    QVERIFY2(done.startsWith("patterns.txt: 3 labels \u00B7 2 corpus files \u00B7 8 words \u00B7 Search of "),
             qPrintable(done));
    QVERIFY2(done.contains(" \u00B7 2 files \u00B7 "), qPrintable(done));

    // gone.txt is not written, so the next search fails after the valid c.txt.
    w.load_corpus({write_file(dir_, "c.txt", "x"), dir_.filePath("gone.txt")});
    QVERIFY(w.search_and_wait());
    QVERIFY2(w.tool.status_var->text().endsWith("Search failed: the table shows the previous search"),
             qPrintable(w.tool.status_var->text()));
  }

  void stop_ends_the_search_and_the_previous_search_stays() {
    Window w;
    searched_window(w);
    const QString before = w.cell(0, 1);
    // A tiny file goes first and two of a million sentences follow, about 35 million bytes each.
    // The search is then sure to pass one file quickly and to have much left to do.
    w.load_corpus({write_file(dir_, "quick.txt", "not not"), write_file(dir_, "big8.txt", big_text(1'000'000)),
                   write_file(dir_, "big9.txt", big_text(1'000'000))});
    w.tool.run_search();
    QVERIFY(w.tool.statistics->stop_button->isEnabled());
    // One of three files is 33 percent. Waiting for it means that the stop falls in the middle of
    // the corpus and that the stopped search already has a result to discard.
    QTRY_VERIFY(w.tool.statistics->progress->value() >= 33);  // quick.txt is done
    QTest::keyClick(&w.root, Qt::Key_Escape);
    QVERIFY(!w.tool.search_running());
    QVERIFY(!w.tool.statistics->stop_button->isEnabled());
    const QString status = w.tool.status_var->text();
    // One file is known to be done; the second may finish before the stop takes effect, so 1 and 2
    // are both right. The plural "s" is optional for the same reason.
    QVERIFY2(status.contains(QRegularExpression("Search stopped after [12] files?: the table shows the previous search$")),
             qPrintable(status));
    // qWait keeps the event loop running, so a notice sent just before the stop would be delivered
    // within this time and show up in the status or the bar.
    QTest::qWait(300);  // late notices of the stopped search change nothing
    QCOMPARE(w.tool.status_var->text(), status);
    QVERIFY(w.tool.statistics->progress->value() < 100);
    expect_previous_search_everywhere(w, before);
  }

  // ---- Concordance: count, sort, filter, copy ----------------------------

  void concordance_sorts_filters_and_counts_data() {
    QTest::addColumn<QString>("sort");  // as the sort drop-down offers it
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("first_words_right");  // of each line, in the order shown
    QTest::addColumn<QString>("count");
    // The x before Banana is found by the first expression, so it comes
    // first as found; the dashes keep each line's context to its own word.
    QTest::newRow("as found") << "As found" << "" << QStringList({"Banana", "cherry", "apple", ""}) << "4 lines";
    // Case is ignored, or "Banana" would come before "apple". The bare x has no word to its right
    // and goes to the end.
    QTest::newRow("1st word right") << "1st word right" << "" << QStringList({"apple", "Banana", "cherry", ""}) << "4 lines";
    QTest::newRow("position in file") << "Position in file" << "" << QStringList({"cherry", "apple", "Banana", ""}) << "4 lines";
    QTest::newRow("filter ignores case") << "As found" << "BANANA" << QStringList({"Banana"}) << "1 of 4 lines";
    // The letter "e" is in "cherry" and in "apple pie" but not in "Banana", so 2 of 4 lines stay,
    // in file order.
    QTest::newRow("filter, then position") << "Position in file" << "e" << QStringList({"cherry", "apple"}) << "2 of 4 lines";
  }
  void concordance_sorts_filters_and_counts() {
    QFETCH(QString, sort);
    QFETCH(QString, filter);
    QFETCH(QStringList, first_words_right);
    QFETCH(QString, count);
    Window w;
    // The first expression takes the x before " Banana", and the second takes the three others.
    // Found expression by expression, the lines start with Banana although it stands third in the
    // file.
    QVERIFY(open_spaced_concordance(w, "X== \\bx(?= Banana); \\bx\\b(?! Banana)\n",
                                    {"x cherry.", "x apple pie", "x Banana", "x"}));
    QCOMPARE(w.tool.concordance->conc_count_var->text(), QString("4 lines"));
    w.tool.concordance->conc_sort_var->setCurrentText(sort);
    w.tool.concordance->conc_filter_var->setText(filter);
    QTRY_COMPARE(w.tool.concordance->conc_count_var->text(), count);
    QStringList words;
    for (int row = 0; row < w.concordance()->rowCount(); ++row) {
      const QString right = w.concordance()->index(row, 3).data().toString();
      // The right context is cut at runs of characters that are not letters, digits or
      // underscores. value(0) gives an empty text when no word is left, as for the x at the end of
      // the file.
      words << right.split(QRegularExpression("[^\\w]+"), Qt::SkipEmptyParts).value(0);
    }
    QCOMPARE(words, first_words_right);
  }

  // The heading says whose lines these are; a new search's table takes the
  // old search's lines away rather than leave them passing for its own.
  void the_heading_names_the_cell_and_a_new_search_clears_it() {
    Window w;
    searched_window(w);
    QLabel* heading = w.tool.concordance->conc_heading_var;
    const QString nothing = "No lines shown: double-click a number in the Statistics tab to list its lines here";
    QCOMPARE(heading->text(), nothing);
    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(0, 1));  // NEG in a.txt
    QCOMPARE(heading->text(), QString("NEG in a.txt \u00B7 3 lines"));

    // The same patterns and corpus are searched again, so the lines would even be the same; they
    // are cleared all the same because they belong to the earlier search.
    QVERIFY(w.search_and_wait());
    QCOMPARE(w.concordance()->rowCount(), 0);
    QCOMPARE(heading->text(), nothing);
  }

  // Shift+Enter on a row lists its label's lines in every file, file by
  // file, the FILE column telling them apart.
  void shift_enter_lists_a_labels_lines_over_all_files() {
    Window w;
    searched_window(w);
    QTreeView* tree = w.tool.statistics->tree;
    tree->setFocus();
    // The current cell is in the label column, which a double-click does not open. Shift+Enter
    // needs just the row, so it works from here.
    tree->setCurrentIndex(w.table()->index(1, 0));  // Q: two lines in a.txt, one in b.txt
    QTest::keyClick(tree, Qt::Key_Return, Qt::ShiftModifier);
    QVERIFY(!w.statistics_in_front());
    QCOMPARE(w.tool.concordance->conc_heading_var->text(), QString("Q in 2 files \u00B7 3 lines"));
    QStringList files;
    for (int row = 0; row < w.concordance()->rowCount(); ++row) files << w.concordance()->index(row, 0).data().toString();
    QCOMPARE(files, QStringList({"a.txt", "a.txt", "b.txt"}));
  }

  // A click aimed at Sort, Filter or Save must land there whatever the
  // count beside them says at the moment.
  void the_concordance_controls_stay_put_as_the_count_changes() {
    Window w;
    searched_window(w);
    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(0, 1));
    ConcordanceTab& tab = *w.tool.concordance;
    const auto places = [&] {
      // A changed text only posts a request for a new layout. Delivering the posted requests now
      // makes the positions read below the settled ones.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      QList<int> xs;
      for (QWidget* control : std::initializer_list<QWidget*>{tab.conc_sort_var, tab.conc_filter_var,
                                                             tab.findChildren<QPushButton*>().value(0)}) {
        xs << control->mapTo(&tab, QPoint(0, 0)).x();
      }
      return xs;
    };
    const QList<int> before = places();
    tab.conc_filter_var->setText("zzz");
    QTest::keyClick(tab.conc_filter_var, Qt::Key_Return);
    QTRY_COMPARE(tab.conc_count_var->text(), QString("0 of 3 lines"));
    QCOMPARE(places(), before);
    // The long text is put straight into the label, as it would take millions of matches to
    // produce it. The controls beside it must not move for it either.
    tab.conc_count_var->setText("1,981,009 of 1,981,009 lines (sorting...)");
    QCOMPARE(places(), before);
  }

  // Further keys order the ties of the first; an expression filter marks
  // where it matched and an invalid one says why and filters nothing.
  void concordance_sorts_on_several_keys_and_filters_by_expression() {
    Window w;
    // The pieces are out of order on purpose. Sorted by the first word alone they become a y, a z,
    // b z, b y, where "b z" stays before "b y" because it was found first; the second key then
    // swaps that pair.
    QVERIFY(open_spaced_concordance(w, "X== \\bx\\b\n", {"x b z", "x a y", "x b y", "x a z"}));
    ConcordanceTab& tab = *w.tool.concordance;
    const auto right_contexts = [&] {
      QStringList rights;
      for (int row = 0; row < w.concordance()->rowCount(); ++row) {
        // The right context begins with the space after the x, so four characters hold " b z" and
        // trimming leaves the two words.
        rights << w.concordance()->index(row, 3).data().toString().left(4).trimmed();
      }
      return rights;
    };
    tab.conc_sort_var->setCurrentText("1st word right");
    // Choosing a key does not reorder the rows at once. The rows must be read after the pending
    // order is done, or the test would see the old one.
    QTRY_VERIFY(!tab.order_pending());
    QCOMPARE(right_contexts(), QStringList({"a y", "a z", "b z", "b y"}));  // ties as found
    tab.conc_sort2_var->setCurrentText("2nd word right");
    QTRY_VERIFY(!tab.order_pending());
    QCOMPARE(right_contexts(), QStringList({"a y", "a z", "b y", "b z"}));

    tab.conc_filter_kind_var->setCurrentText("Expression");
    tab.conc_filter_var->setText("\\bb\\s+y");
    QTest::keyClick(tab.conc_filter_var, Qt::Key_Return);
    QTRY_COMPARE(tab.conc_count_var->text(), QString("1 of 4 lines"));
    const QVariantList marks = w.concordance()->index(0, 3).data(ConcordanceModel::highlight_role).toList();
    // The context starts with a space at position 0, so the marked text begins at 1. There is one
    // mark, and the left context of the same line has none.
    QCOMPARE(marks, QVariantList({QPoint(1, 3)}));  // " b y ...": "b y"
    QVERIFY(w.concordance()->index(0, 1).data(ConcordanceModel::highlight_role).toList().isEmpty());

    // The group is left open, so this expression cannot compile. The filter before it kept one
    // line, which is why one row must still be there afterwards.
    tab.conc_filter_var->setText("(b");
    QTest::keyClick(tab.conc_filter_var, Qt::Key_Return);
    QTRY_VERIFY(tab.conc_count_var->text().contains("filter not applied"));
    QVERIFY2(tab.conc_filter_var->toolTip().contains("position"), qPrintable(tab.conc_filter_var->toolTip()));
    QCOMPARE(w.concordance()->rowCount(), 1);  // the last filter that applied still holds
  }

  // The tester marks an expression's matches in a sample as it is typed, on
  // the engine the search uses, and says why and where an expression is
  // invalid; a corpus file's beginning can be the sample.
  void the_pattern_tester_marks_matches_and_points_at_faults() {
    Window w;
    w.load_patterns(write_file(dir_, "p.txt", kPatterns));
    w.load_corpus({write_file(dir_, "sample.txt", "Why not? I don't know. Not now.")});
    w.tool.open_pattern_tester();
    PatternTester& tester = *w.tool.pattern_tester;
    QVERIFY(tester.isVisible());
    QCOMPARE(tester.expression_var->itemText(0), QString("NEG: \\bnot\\b"));
    QCOMPARE(tester.sample_var->itemText(1), QString("sample.txt"));

    tester.sample_text->setPlainText("not here, Not there, knot");
    tester.expression_var->setEditText("\\bnot\\b");
    // The sample holds "not", "Not" and "knot". The word boundaries rule out the last, which
    // leaves 2; ticking the case box below rules out "Not" and leaves 1.
    QTRY_COMPARE(tester.result_var->text(), QString("2 matches"));
    QCOMPARE(tester.sample_text->extraSelections().size(), 2);
    QCOMPARE(tester.sample_text->extraSelections().at(1).cursor.selectedText(), QString("Not"));
    tester.case_var->setChecked(true);
    QTRY_COMPARE(tester.result_var->text(), QString("1 match"));

    tester.expression_var->setEditText("ab(c");
    QTRY_VERIFY(tester.result_var->text().startsWith("Invalid expression: "));
    QVERIFY2(tester.result_var->text().contains("position 2"), qPrintable(tester.result_var->text()));
    // Positions count from 0, so position 2 is the open bracket in "ab(c". Two spaces put the
    // caret under it on the second line.
    QCOMPARE(tester.marker_var->text(), QString("ab(c\n  ^"));
    QVERIFY(tester.sample_text->extraSelections().isEmpty());

    // The case box was ticked above. It has to be cleared again, or the "Not" in the corpus file
    // would not match and the count would be 2 instead of 3.
    tester.case_var->setChecked(false);
    tester.expression_var->setEditText("n[o']t");
    // Setting the index in code would not send activated, which Qt keeps for a user's choice.
    // Entry 1 is the corpus file, as checked at the start.
    emit tester.sample_var->activated(1);  // the corpus file
    QTRY_VERIFY(!tester.busy() && tester.sample_text->toPlainText().startsWith("Why not?"));
    QTRY_COMPARE(tester.result_var->text(), QString("3 matches"));  // not, n't, Not
  }

  void copying_gives_tab_separated_text_with_headings() {
    Window w;
    searched_window(w);
    // The clipboard is emptied first so that text left by something else cannot pass for the copy.
    QApplication::clipboard()->clear();
    // Statistics: a rectangle, rows and columns as on screen.
    w.tool.statistics->tree->setFocus();
    // The rectangle runs from the label NEG to the count of Q in a.txt: two rows and two columns,
    // with b.txt and NONE left out.
    w.tool.statistics->tree->selectionModel()->select(QItemSelection(w.table()->index(0, 0), w.table()->index(1, 1)),
                                          QItemSelectionModel::ClearAndSelect);
    QTest::keySequence(w.tool.statistics->tree, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), QString("PATTERN\ta.txt\nNEG\t3\nQ\t2\n"));
    // Numbers only, of the second file: the labels and headings come along.
    w.tool.statistics->tree->selectionModel()->select(QItemSelection(w.table()->index(1, 2), w.table()->index(2, 2)),
                                                      QItemSelectionModel::ClearAndSelect);
    QTest::keySequence(w.tool.statistics->tree, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), QString("PATTERN\tb.txt\nQ\t1\nNONE\t0\n"));

    // Concordance: the selected lines, in the order shown.
    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(1, 1));  // Q in a.txt: two lines
    w.tool.concordance->conc_tree->setFocus();
    w.tool.concordance->conc_tree->selectAll();
    QTest::keySequence(w.tool.concordance->conc_tree, QKeySequence::Copy);
    // The copy of concordance lines finishes later than the key press, so the clipboard is read
    // once no copy is pending.
    QTRY_VERIFY(!w.tool.concordance->copy_pending());
    // The file ends with the second question mark, so the right context of the last line is empty
    // and its row ends in a tab.
    QCOMPARE(QApplication::clipboard()->text(),
             QString("FILE\tLEFT\tNODE\tRIGHT\n"
                     "a.txt\tI do not know. Don't\t?\t Not now?\n"
                     "a.txt\tI do not know. Don't? Not now\t?\t\n"));
  }

  // Word counts are in the window, not in the saved table: each file's in
  // its heading's tooltip, the corpus's over the labels.
  void headings_tell_the_words_of_each_file_and_the_corpus() {
    Window w;
    searched_window(w);  // a.txt: 7 words, b.txt: 1
    QCOMPARE(w.table()->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), QString("a.txt \u00B7 7 words"));
    QCOMPARE(w.table()->headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString(), QString("b.txt \u00B7 1 word"));
    // The label column has no file of its own, so its tooltip gives the sum over the corpus, 7 and
    // 1 words in 2 files.
    QCOMPARE(w.table()->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(),
             QString("2 files \u00B7 8 words"));
    QCOMPARE(w.table()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("a.txt"));
  }

  // Scrolled sideways past the label column, the labels still show, row for
  // row, on top of the table's left edge.
  void the_label_column_stays_in_view_when_the_files_scroll_sideways() {
    Window w;
    w.load_patterns(write_file(dir_, "p.txt", kPatterns));
    QStringList files;
    // At the usual widths, twenty files of 120 pixels and a label column of 150 need 2,550 pixels,
    // more than twice the window's 1,200, so the table must scroll sideways.
    for (int i = 0; i < 20; ++i) files << write_file(dir_, QString("wide_%1.txt").arg(i), "not this?");
    w.load_corpus(files);
    QVERIFY(w.search_and_wait());
    QTreeView* tree = w.tool.statistics->tree;
    auto* frozen = tree->findChild<QTreeView*>("frozen_labels");
    QVERIFY(frozen != nullptr);
    tree->horizontalScrollBar()->setValue(tree->horizontalScrollBar()->maximum());
    tree->verticalScrollBar()->setValue(1);
    // The scroll positions have just been changed; running the waiting events lets the view and
    // the label column settle before their places are compared.
    QCoreApplication::processEvents();
    QVERIFY(tree->columnViewportPosition(0) < -100);  // the table's own label column is out of sight
    QVERIFY(frozen->isVisible());
    // The label column must start just inside the table's frame, and with the same width and
    // heading height its rows lie level with the table's own.
    QCOMPARE(frozen->geometry().topLeft(), QPoint(tree->frameWidth(), tree->frameWidth()));
    QCOMPARE(frozen->width(), tree->columnWidth(0));
    QCOMPARE(frozen->header()->height(), tree->header()->height());
    QCOMPARE(frozen->verticalScrollBar()->value(), tree->verticalScrollBar()->value());
    for (int column = 1; column < w.table()->columnCount(); ++column) QVERIFY(frozen->isColumnHidden(column));
    QCOMPARE(frozen->model()->index(0, 0).data().toString(), QString("NEG"));
    QCOMPARE(frozen->selectionModel(), tree->selectionModel());  // a selected label row shows in both
  }

  void statistics_headings_sort_and_name_their_files() {
    Window w;
    w.load_patterns(write_file(dir_, "sortable.txt", "b== x\nA== y\nc== z\n"));
    const QString long_name = "a-rather-long-file-name-that-the-heading-cuts-short.txt";
    // The counts are b 2, A 1 and c 3, so the file's order, the order by label and the order by
    // count all differ, and a wrong sort cannot look right by chance.
    w.load_corpus({write_file(dir_, long_name, "x x y z z z")});
    QVERIFY(w.search_and_wait());
    QCOMPARE(w.table()->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), long_name + " \u00B7 6 words");

    const auto labels = [&] { return QStringList({w.cell(0, 0), w.cell(1, 0), w.cell(2, 0)}); };
    QHeaderView* header = w.tool.statistics->tree->header();
    // The click lands 20 pixels inside the label section, away from the edge, where a press would
    // start a resize instead of a sort.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 20, header->height() / 2));
    QCOMPARE(labels(), QStringList({"A", "b", "c"}));  // ignoring case
    header->setSortIndicator(1, Qt::DescendingOrder);
    QCOMPARE(labels(), QStringList({"c", "b", "A"}));  // 3, 2, 1
    // A double-click opens the label shown in the row, wherever it stands now.
    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(0, 1));
    // The first row is now c with its three matches of z. Taking the row number as a place in the
    // pattern file would open b instead, with two lines of x.
    QCOMPARE(w.concordance()->rowCount(), 3);
    QCOMPARE(w.concordance()->index(0, 2).data().toString(), QString("z"));
    // A refill keeps the order chosen.
    w.choose_display("Ratio");
    QCOMPARE(labels(), QStringList({"c", "b", "A"}));
  }

  // ---- Habits ---------------------------------------------------------------

  void shortcuts_run_the_commands() {
    Window w;
    w.dialogs.open_answer = write_file(dir_, "patterns.txt", kPatterns);
    QTest::keyClick(&w.root, Qt::Key_O, Qt::ControlModifier);
    // Both conditions are needed: the file is read off the GUI thread, and the success box comes
    // with its outcome. The corpus dialog that follows is checked without waiting.
    QTRY_VERIFY(!w.tool.pattern_load_running() && w.dialogs.messages.size() == 1);
    w.dialogs.open_many_answer = {write_file(dir_, "a.txt", "not?")};
    QTest::keyClick(&w.root, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.dialogs.requests.back().kind, QString("open many"));
    QTest::keyClick(&w.root, Qt::Key_F5);
    QTRY_VERIFY(!w.tool.search_running() && w.table()->rowCount() == 3);
    w.dialogs.save_answer = QString();
    QTest::keyClick(&w.root, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(w.dialogs.requests.back().default_suffix, QString("csv"));
    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(0, 1));
    // The same key is pressed as before, but the double-click has brought the other tab to the
    // front. The default suffix, csv or xlsx, tells which of the two saves was run.
    QTest::keyClick(&w.root, Qt::Key_S, Qt::ControlModifier);  // the Concordance tab is in front
    QCOMPARE(w.dialogs.requests.back().default_suffix, QString("xlsx"));
  }

  void settings_are_remembered_between_runs() {
    const QString patterns = write_file(dir_, "remembered.txt", kPatterns);
    {
      Window first;
      first.load_patterns(patterns);
      first.load_corpus({write_file(dir_, "a.txt", "not")});
      first.tool.statistics->encoding_var->setCurrentText("ANSI");
      first.choose_display("tf-idf");
      first.root.resize(900, 600);
    }
    Window second;
    // Not the encoding: yesterday's ANSI would miscount today's UTF-8 corpus.
    QCOMPARE(second.tool.statistics->encoding_var->currentText(), QString("UTF-8"));
    QCOMPARE(second.tool.statistics->display_var->currentText(), QString("tf-idf"));
    QCOMPARE(second.tool.display_mode(), DisplayMode::tf_idf);
    QCOMPARE(second.root.size(), QSize(900, 600));
    const QList<QAction*> recent = second.tool.recent_menu->actions();
    QCOMPARE(recent.size(), 1);
    QCOMPARE(recent[0]->text(), QFileInfo(patterns).absoluteFilePath());

    second.tool.load_pattern_file();
    second.tool.load_corpus_files();
    QCOMPARE(second.dialogs.requests[0].directory, QFileInfo(patterns).absolutePath());
    QCOMPARE(second.dialogs.requests[1].directory, dir_.path());

    recent[0]->trigger();  // the recent file loads without a dialog
    QTRY_VERIFY(!second.tool.pattern_load_running());
    QCOMPARE(second.tool.state().patterns.size(), std::size_t{3});
    QCOMPARE(second.dialogs.requests.size(), std::size_t{2});
  }

  void dropped_files_load_as_patterns_or_corpus_data() {
    QTest::addColumn<bool>("on_pattern_settings");
    QTest::newRow("on the pattern settings") << true;
    QTest::newRow("on the table") << false;
  }
  void dropped_files_load_as_patterns_or_corpus() {
    QFETCH(bool, on_pattern_settings);
    Window w;
    // Both rows drop the same file, which does hold patterns. On the table it still becomes a
    // corpus file, so the place of the drop decides here and not the content.
    const QString file = write_file(dir_, "dropped.txt", kPatterns);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    // The group and the tree have different pointer types, so one side is cast to give the
    // conditional expression the common type QWidget*.
    QWidget* target = on_pattern_settings ? static_cast<QWidget*>(w.tool.statistics->pattern_group) : w.tool.statistics->tree;
    // The events are sent to the main window, so the centre of the target has to be given in the
    // main window's coordinates.
    const QPoint at = target->mapTo(&w.root, target->rect().center());
    // Qt delivers a drop to the widget that accepted the drag's entry.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w.root, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w.root, &drop);
    QTRY_VERIFY(!w.tool.pattern_load_running());
    QCOMPARE(w.tool.state().patterns.size(), on_pattern_settings ? std::size_t{3} : std::size_t{0});
    QCOMPARE(w.tool.state().corpus_file_paths.size(), on_pattern_settings ? std::size_t{0} : std::size_t{1});
  }

  // ---- Work off the GUI thread ----------------------------------------------

  void the_pattern_file_is_read_off_the_gui_thread() {
    Window w;
    w.dialogs.open_answer = write_file(dir_, "patterns.txt", kPatterns);
    // No event loop runs between this call and the checks below, so they hold however fast the
    // reader is: its outcome cannot have been delivered yet.
    w.tool.load_pattern_file();
    // Nothing has changed until the reader's outcome reaches the event loop.
    QVERIFY(w.tool.pattern_load_running());
    QVERIFY(w.tool.state().patterns.empty());
    QVERIFY(w.dialogs.messages.empty());
    QTRY_VERIFY(!w.tool.pattern_load_running());
    QCOMPARE(w.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(w.dialogs.messages[0].title, std::string("Success"));
    QCOMPARE(w.tool.state().patterns.size(), std::size_t{3});
  }

  // Closing the window while a big pattern file still compiles stops the
  // reader and joins it: no thread outlives the window (a detached one went
  // on compiling for seconds after it).
  void closing_the_window_while_a_pattern_file_loads_ends_its_thread() {
    QString patterns;
    for (int label = 0; label < 100; ++label) {
      QStringList expressions;
      // 100 labels of 3,000 expressions make 300,000 different ones to compile. The "x" between
      // the numbers keeps them different: label 1 with 11 gives w1x11 and label 11 with 1 gives
      // w11x1, where both would be w111 without it.
      for (int i = 0; i < 3000; ++i) expressions << QStringLiteral("\\bw%1x%2(?:s|ed)?\\b").arg(label).arg(i);
      patterns += QStringLiteral("L%1== ").arg(label) + expressions.join(QStringLiteral("; ")) + QLatin1Char('\n');
    }
    const QString file = write_file(dir_, "big.txt", patterns.toUtf8());
    const auto threads = [] {
      // Linux lists one folder per thread of the process here, so the distance from the first
      // entry to the end is the number of threads.
      return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
    };
    std::ptrdiff_t before = 0;
    {
      Window w;
      // The count is taken after the window is built, so threads that come with the window are in
      // it and a later rise points to the reader.
      before = threads();
      w.dialogs.open_answer = file;
      w.tool.load_pattern_file();
      QTRY_VERIFY(threads() > before);  // the reader has started
      QVERIFY(w.tool.pattern_load_running());
    }  // the window closes while the file still compiles
    // "At most" is used instead of "equal", as threads counted before may have ended together with
    // the window.
    QVERIFY(threads() <= before);
  }

  void saves_to_one_path_run_one_after_the_other() {
    Window w;
    w.load_patterns(write_file(dir_, "many.txt", "W== \\w+\n"));
    // Enough lines that the two saves overlap if they are not kept apart, few
    // enough that a sanitizer build writes them in seconds.
    w.load_corpus({write_file(dir_, "many-words.txt", big_text(20000))});
    QVERIFY(w.search_and_wait());
    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(0, 1));
    // The number of lines, one for each of the 140,000 words, is read from the view, so the check
    // on the file does not repeat it as a constant.
    const int lines = w.concordance()->rowCount();
    const QString path = dir_.filePath("twice.txt");
    w.dialogs.save_answer = path;
    w.dialogs.messages.clear();
    // Both saves are asked for without running the event loop in between, so the second request
    // comes before the first has reported its end.
    w.tool.save_concordance();
    w.tool.save_concordance();
    QVERIFY(QTest::qWaitFor([&] { return w.dialogs.messages.size() == 2; }, kSaveTimeoutMs));
    for (const UserMessage& message : w.dialogs.messages) QCOMPARE(message.text, "Concordance saved to " + path.toStdString());
    // Interleaved writers would leave a torn or doubled file.
    const QByteArray content = read_file(path);
    // The heading and each line end in one line break, hence one more than the lines. Two saves
    // written one behind the other would double the number.
    QCOMPARE(content.count('\n'), lines + 1);
    QVERIFY(content.startsWith("\xEF\xBB\xBF" "FILE\tLEFT\tNODE\tRIGHT\n"));
  }

  // ---- Saves: where the dialog starts, the format chosen, progress ---------

  // One failed Save under /proc once froze every later Save, even after a
  // restart: the dialog started there and read its files. The folder is
  // remembered only once a save has succeeded there.
  void the_save_dialog_starts_where_a_save_last_succeeded() {
    Window w;
    searched_window(w);
    const auto save_to = [&](const QString& path) {
      w.dialogs.messages.clear();
      w.dialogs.save_answer = path;
      w.tool.save_results();
      // Both the end of the save and its box are awaited. The result is false on a timeout, so the
      // QVERIFY around the call fails at the line that made it.
      return QTest::qWaitFor([&] { return !w.tool.save_running() && !w.dialogs.messages.empty(); }, kSaveTimeoutMs);
    };
    // Folders cannot be made under /proc, so this save fails for a reason that does not depend on
    // the rights of the user running the test.
    QVERIFY(save_to("/proc/quorvel-cannot/x.csv"));
    QCOMPARE(w.dialogs.messages.back().kind, UserMessage::Kind::error);
    const auto next_dialog_starts_in = [&] {
      // Cancelling writes no file, so asking where the dialog starts does not change what is
      // remembered.
      w.dialogs.save_answer = QString();  // cancelled
      w.tool.save_results();
      return w.dialogs.requests.back().directory;
    };
    QCOMPARE(next_dialog_starts_in(), QDir::homePath());

    QVERIFY(QDir(dir_.path()).mkpath("kept"));
    QVERIFY(save_to(dir_.filePath("kept/x.csv")));
    QCOMPARE(w.dialogs.messages.back().kind, UserMessage::Kind::information);
    QVERIFY(save_to("/proc/quorvel-cannot/y.csv"));
    QCOMPARE(w.dialogs.messages.back().kind, UserMessage::Kind::error);
    // A failed save came after the good one, and the dialog must still start in "kept": the
    // failure neither replaces nor clears the remembered folder.
    QCOMPARE(next_dialog_starts_in(), dir_.filePath("kept"));
  }

  // A folder remembered by an older version, or one since removed, is not
  // offered by any dialog.
  void no_dialog_starts_in_a_missing_or_kernel_folder_data() {
    QTest::addColumn<QString>("remembered");
    QTest::newRow("missing under /proc") << "/proc/quorvel-cannot";
    QTest::newRow("a folder under /proc") << "/proc/self";
    QTest::newRow("removed") << dir_.filePath("removed-since");
  }
  void no_dialog_starts_in_a_missing_or_kernel_folder() {
    QFETCH(QString, remembered);
    Window w;
    searched_window(w);
    for (const char* key : {"folders/patterns", "folders/corpus", "folders/saves", "folders/metadata"}) {
      // The keys are written after searched_window, because loading its files remembers dir_ as
      // their folder and would overwrite values set earlier.
      QSettings().setValue(key, remembered);
    }
    w.dialogs.requests.clear();
    w.dialogs.open_answer = QString();
    w.dialogs.open_many_answer = QStringList();
    w.dialogs.save_answer = QString();
    w.tool.load_pattern_file();
    w.tool.load_corpus_files();
    w.tool.load_metadata_file();
    w.tool.save_results();
    // Four commands must have asked four times. Without this check an empty list of requests would
    // pass the loop below unseen.
    QCOMPARE(w.dialogs.requests.size(), std::size_t{4});
    for (const DialogRequest& request : w.dialogs.requests) QCOMPARE(request.directory, QDir::homePath());
  }

  void a_name_without_extension_takes_the_chosen_format_data() {
    QTest::addColumn<bool>("concordance");  // else the results
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("starts_with");
    const QByteArray bom = "\xEF\xBB\xBF";
    // An xlsx workbook is a ZIP archive, and those begin with the letters PK, so the first bytes
    // show that a real workbook was written and not text under that name.
    QTest::newRow("results, workbook") << false << "Excel workbook (*.xlsx)" << "counts_wb" << "counts_wb.xlsx" << QByteArray("PK");
    QTest::newRow("results, tab-separated") << false << "Text (Tab-separated) (*.txt)" << "counts_tab" << "counts_tab.txt"
                                            << bom + "PATTERN\ta.txt\tb.txt";
    QTest::newRow("results, CSV") << false << "CSV (UTF-8) (*.csv)" << "counts_csv" << "counts_csv.csv"
                                  << bom + "PATTERN,a.txt,b.txt";
    // The extension typed goes against the chosen filter here, and the file must be CSV in both
    // name and content.
    QTest::newRow("results, extension typed") << false << "Excel workbook (*.xlsx)" << "typed.csv" << "typed.csv"
                                              << bom + "PATTERN,a.txt,b.txt";
    QTest::newRow("concordance, tab-separated") << true << "Text (Tab-separated) (*.txt)" << "lines_tab" << "lines_tab.txt"
                                                << bom + "FILE\tLEFT\tNODE\tRIGHT";
    QTest::newRow("concordance, workbook") << true << "Excel files (*.xlsx)" << "lines_wb" << "lines_wb.xlsx" << QByteArray("PK");
  }
  void a_name_without_extension_takes_the_chosen_format() {
    QFETCH(bool, concordance);
    QFETCH(QString, filter);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QByteArray, starts_with);
    Window w;
    searched_window(w);
    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(0, 1));
    w.dialogs.messages.clear();
    w.dialogs.save_answer = dir_.filePath(typed);
    w.dialogs.save_filter_answer = filter;
    concordance ? w.tool.save_concordance() : w.tool.save_results();
    QTRY_COMPARE_WITH_TIMEOUT(w.dialogs.messages.size(), std::size_t{1}, kSaveTimeoutMs);
    const QString path = dir_.filePath(written);
    QCOMPARE(w.dialogs.messages[0].text, (concordance ? "Concordance saved to " : "Results saved to ") + path.toStdString());
    QVERIFY2(read_file(path).startsWith(starts_with), read_file(path).left(40).constData());
    // When an extension was added, nothing may be left under the bare name. With "typed.csv" both
    // names are the same, so the check does not apply.
    if (typed != written) QVERIFY(!QFileInfo::exists(dir_.filePath(typed)));
  }

  // A concordance of 200,000 lines as a workbook takes seconds: a progress
  // window with Cancel, and a cancelled save leaves the old file and
  // nothing else behind, with no error box.
  void a_long_save_shows_progress_and_cancel_keeps_the_old_file() {
    Window w;
    w.load_patterns(write_file(dir_, "p.txt", kPatterns));
    w.load_corpus({write_file(dir_, "long.txt", big_text(200000))});
    QVERIFY(w.search_and_wait());
    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(0, 1));  // NEG: a "not" per sentence
    QCOMPARE(w.concordance()->rowCount(), 200000);

    QVERIFY(QDir(dir_.path()).mkpath("cancel"));
    const QString path = dir_.filePath("cancel/lines.xlsx");
    // The save goes into a folder of its own, so that its list of entries can later show whether
    // something besides this file was left there.
    write_file(dir_, "cancel/lines.xlsx", "old content");
    w.dialogs.messages.clear();
    w.dialogs.save_answer = path;
    w.tool.save_concordance();
    // The progress window is looked up straight after the call, before the event loop runs, so it
    // must already exist when save_concordance returns.
    auto* progress = w.root.findChild<QProgressDialog*>();
    QVERIFY(progress);
    QCOMPARE(progress->labelText(), QString("Saving 200,000 lines to lines.xlsx..."));
    progress->findChild<QPushButton*>()->click();  // Cancel
    QTRY_VERIFY_WITH_TIMEOUT(!w.tool.save_running(), kSaveTimeoutMs);

    QCOMPARE(read_file(path), QByteArray("old content"));
    // Hidden entries are listed too, so a leftover temporary file would be found even if its name
    // begins with a dot.
    QCOMPARE(QDir(dir_.filePath("cancel")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"lines.xlsx"}));
    // A cancelled save is no failure. It is told in the status bar alone, which names the path and
    // says that the file has not changed.
    QVERIFY(w.dialogs.messages.empty());
    QCOMPARE(w.root.statusBar()->currentMessage(), "Save cancelled: " + path + " is as it was");
    QVERIFY(!w.root.findChild<QProgressDialog*>());

    // Not cancelled: the file is replaced and the progress window goes.
    w.tool.save_concordance();
    QTRY_VERIFY_WITH_TIMEOUT(!w.tool.save_running(), kSaveTimeoutMs);
    QCOMPARE(w.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(w.dialogs.messages[0].text, "Concordance saved to " + path.toStdString());
    QVERIFY(read_file(path).startsWith("PK"));
    QVERIFY(!w.root.findChild<QProgressDialog*>());
  }

  // ---- A new cell, a sorted table, the tester and the file view --------

  // A filter left from the last cell once hid lines the heading counted,
  // and Save wrote only those; a tick of the plot opens a cell the same way.
  void a_new_cell_starts_unfiltered() {
    Window w;
    searched_window(w);
    ConcordanceTab& tab = *w.tool.concordance;
    // Hides the lines of the current cell with a text that none of them contains, then waits for
    // the given count, which shows that the filter really was in force before the next cell is
    // opened.
    const auto filter_out_everything = [&](const QString& count) {
      tab.conc_filter_var->setText("zzz");
      QTest::keyClick(tab.conc_filter_var, Qt::Key_Return);
      return QTest::qWaitFor([&] { return tab.conc_count_var->text() == count; }, kSearchTimeoutMs);
    };
    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(0, 1));  // NEG in a.txt
    QVERIFY(filter_out_everything("0 of 3 lines"));

    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(1, 1));  // Q in a.txt
    QVERIFY(tab.conc_filter_var->text().isEmpty());
    QTRY_COMPARE(tab.conc_count_var->text(), QString("2 lines"));
    QCOMPARE(w.concordance()->rowCount(), 2);
    const QString path = dir_.filePath("unfiltered.txt");
    w.dialogs.save_answer = path;
    w.dialogs.messages.clear();
    w.tool.save_concordance();
    QTRY_COMPARE_WITH_TIMEOUT(w.dialogs.messages.size(), std::size_t{1}, kSaveTimeoutMs);
    // The heading and both lines of Q are in the file, so the save is not held back by the filter
    // left from NEG.
    QCOMPARE(read_file(path).trimmed().split('\n').size(), 1 + 2);

    QVERIFY(filter_out_everything("0 of 2 lines"));
    w.tool.open_concordance("a.txt", "NEG", 1);  // a tick of the dispersion plot
    QVERIFY(tab.conc_filter_var->text().isEmpty());
    QTRY_COMPARE(tab.conc_count_var->text(), QString("3 lines"));
    QCOMPARE(tab.conc_tree->currentIndex().row(), 1);
  }

  // A third click on a heading brings the pattern file's order back (as
  // does the rows' menu entry), and while the rows are sorted the status
  // line says that Save writes the other order.
  void the_pattern_files_order_comes_back_and_the_status_says_when_it_differs() {
    Window w;
    w.load_patterns(write_file(dir_, "unsorted.txt", "b== x\nA== y\nc== z\n"));
    // The counts are b 2, A 1 and c 3. Rising, falling and the file's own order give three
    // different lists of labels, so the three clicks can be told apart.
    w.load_corpus({write_file(dir_, "sorted.txt", "y x x z z z")});
    QVERIFY(w.search_and_wait());
    const auto labels = [&] { return QStringList({w.cell(0, 0), w.cell(1, 0), w.cell(2, 0)}); };
    const auto says_sorted = [&] { return w.tool.status_var->text().contains("Rows sorted: Save writes the pattern file's order"); };
    QHeaderView* header = w.tool.statistics->tree->header();
    const auto click_counts = [&] {
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(1) + 20, header->height() / 2));
    };
    QVERIFY(!says_sorted());
    click_counts();
    QCOMPARE(labels(), QStringList({"A", "b", "c"}));  // 1, 2, 3
    QVERIFY(says_sorted());
    click_counts();
    QCOMPARE(labels(), QStringList({"c", "b", "A"}));
    QVERIFY(says_sorted());

    // Save writes the pattern file's order whatever the view shows.
    const QString path = dir_.filePath("pattern-order.csv");
    w.dialogs.save_answer = path;
    w.tool.save_results();
    QTRY_VERIFY_WITH_TIMEOUT(!w.tool.save_running(), kSaveTimeoutMs);
    // The heading line is skipped and three rows are taken, which leaves out the empty piece after
    // the last line break. The table shows c first at this moment, yet b comes first in the file.
    QCOMPARE(read_file(path).split('\n').mid(1, 3),
             QList<QByteArray>({"b,2", "A,1", "c,3"}));

    click_counts();
    // Qt uses section -1 for "not sorted by a column", so the arrow is gone from the headings as
    // well.
    QCOMPARE(header->sortIndicatorSection(), -1);
    QCOMPARE(labels(), QStringList({"b", "A", "c"}));
    QVERIFY(!says_sorted());

    // Sorting by label gives an order that differs from the file's once more, so that
    // restore_pattern_order has something to undo.
    header->setSortIndicator(0, Qt::AscendingOrder);
    QCOMPARE(labels(), QStringList({"A", "b", "c"}));
    QVERIFY(says_sorted());
    w.tool.statistics->restore_pattern_order();
    QCOMPARE(labels(), QStringList({"b", "A", "c"}));
    QVERIFY(!says_sorted());
  }

  // Matches that touch are told apart by colour; a long faulty expression
  // neither widens the dialog nor hides its caret.
  void the_pattern_tester_tells_touching_matches_apart_and_keeps_its_width() {
    Window w;
    w.tool.open_pattern_tester();
    PatternTester& tester = *w.tool.pattern_tester;
    const int width = tester.width();
    tester.sample_text->setPlainText("aaa b a");
    tester.expression_var->setEditText("a");
    QTRY_COMPARE(tester.result_var->text(), QString("4 matches"));
    const QList<QTextEdit::ExtraSelection> marks = tester.sample_text->extraSelections();
    QCOMPARE(marks.size(), 4);
    const auto colour = [&](int i) { return marks.at(i).format.background().color(); };
    // Matches 0, 1 and 2 touch in "aaa". The two colours take turns by number, so 0 and 2 share
    // one, and the last match, standing alone, has the same as match 1.
    QVERIFY(colour(0) != colour(1));
    QCOMPARE(colour(2), colour(0));
    QCOMPARE(colour(3), colour(1));

    // The open bracket stands at position 300 of 401 characters, far from both ends, so the marker
    // line has to be cut to show it.
    const QString expression = QString(300, 'x') + "(" + QString(100, 'y');
    tester.expression_var->setEditText(expression);
    QTRY_VERIFY(tester.result_var->text().startsWith("Invalid expression: "));
    QVERIFY(tester.result_var->wordWrap());
    // The dialog could be made no narrower than this hint. Keeping it within the width from before
    // the fault means that the long expression does not force the dialog wider.
    QVERIFY2(tester.minimumSizeHint().width() <= width, qPrintable(QString::number(tester.minimumSizeHint().width())));
    const QStringList marker = tester.marker_var->text().split('\n');
    QCOMPARE(marker.size(), 2);
    // Only the stretch around the fault, the cut marked, the caret in it.
    QVERIFY2(marker[0].size() < 100, qPrintable(marker[0]));
    // The character is the ellipsis that marks the cut on the left. It takes position 0, so the
    // caret on the line below must stand further right.
    QVERIFY(marker[0].startsWith(QChar(0x2026)));
    const qsizetype caret = marker[1].indexOf('^');
    QVERIFY(caret > 0 && caret <= marker[0].size());
  }

  void the_file_view_closes_from_the_keyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // The key and modifiers are kept as plain int, for which the columns are declared, and are
    // turned back into Qt's types at the key press.
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
  }
  void the_file_view_closes_from_the_keyboard() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Window w;
    searched_window(w);
    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(0, 1));
    w.tool.show_line_in_file(0);
    QWidget* view = w.tool.file_view;
    QVERIFY(view->isVisible());
    // The offscreen platform leaves activation to the application.
    QApplication::setActiveWindow(view);
    QCOMPARE(QApplication::activeWindow(), view);
    QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(!view->isVisible());
    // The same keys must close the file view alone; the main window stays open.
    QVERIFY(w.root.isVisible());
  }

  // ---- Settings that cannot be kept; files from the command line ----------

  void settings_that_cannot_be_kept_are_said_once_in_the_status_line() {
    const QString blocker = write_file(dir_, "blocker", "a file where the settings folder should be");
    // The path leads through a regular file, so the settings folder cannot be made there, whoever
    // runs the test.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, blocker + "/settings");
    {
      Window w;
      const QString expected = "Settings cannot be kept: " + QSettings().fileName() + " is not writable";
      QVERIFY2(w.tool.status_var->text().contains(expected), qPrintable(w.tool.status_var->text()));
      // Loading a corpus changes the status line. The warning must still be in the new text, and
      // once, not added a second time.
      w.load_corpus({write_file(dir_, "a.txt", "not")});
      QCOMPARE(w.tool.status_var->text().count("Settings cannot be kept"), 1);
    }
    // The process-wide path is set back before the next window is built, so that this window and
    // the tests after it can keep settings again.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.filePath(QStringLiteral("settings")));
    Window w;
    QVERIFY(!w.tool.status_var->text().contains("Settings cannot be kept"));
  }

  // What a file manager or a shell hands over: the pattern file is told by
  // its content, whatever its name, and the rest is the corpus.
  void files_given_on_the_command_line_open_by_their_content() {
    Window w;
    const QString patterns = write_file(dir_, "negation.dat", "# negation\n\nNEG== \\bnot\\b\nQ== \\?\n");
    // first.txt contains "==" inside a sentence and the pattern file has no .txt ending, so
    // neither the sign nor the name alone leads to the right answer.
    const QString first = write_file(dir_, "first.txt", "I do not know == maybe.\n");
    const QString second = write_file(dir_, "second.txt", "Not now?\n");
    // The pattern file stands between the two corpus files, and the headings below must keep
    // first.txt before second.txt.
    w.tool.open_files({first, patterns, second});
    QTRY_VERIFY(!w.tool.pattern_load_running());
    QCOMPARE(w.tool.state().patterns.size(), std::size_t{2});
    QCOMPARE(w.tool.state().corpus_file_paths.size(), std::size_t{2});
    QVERIFY(w.search_and_wait());
    QCOMPARE(w.headings(w.table()), QStringList({"PATTERN", "first.txt", "second.txt"}));
  }

 private:
  // Searches one file of the given pieces, 120 dashes apart so that each
  // line's context holds its own words only, and opens the first cell.
  bool open_spaced_concordance(Window& w, const QByteArray& patterns, const QList<QByteArray>& pieces) {
    w.load_patterns(write_file(dir_, "x.txt", patterns));
    w.load_corpus({write_file(dir_, "spaced.txt", pieces.join(" " + QByteArray(120, '-') + " "))});
    // A bool is returned because QVERIFY leaves a function with a plain return, which one with a
    // result does not allow. The caller wraps the call in QVERIFY instead.
    if (!w.search_and_wait()) return false;
    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(0, 1));
    return true;
  }

  // Patterns NEG, Q, NONE searched over a.txt (NEG 3, Q 2) and b.txt (Q 1).
  // What searched_window searched (a.txt and b.txt) is what every view
  // shows: a refill in another mode, a double-click and Save.
  void expect_previous_search_everywhere(Window& w, const QString& neg_in_a) {
    // Switching to Ratio and back refills the table twice, so what is compared comes from the
    // stored search and not from cells left on screen.
    w.choose_display("Ratio");
    QCOMPARE(w.headings(w.table()), QStringList({"PATTERN", "a.txt", "b.txt"}));
    w.choose_display("Counts");
    QCOMPARE(w.headings(w.table()), QStringList({"PATTERN", "a.txt", "b.txt"}));
    QCOMPARE(w.table()->rowCount(), 3);
    QCOMPARE(w.cell(0, 1), neg_in_a);

    w.dialogs.messages.clear();
    w.double_click(w.tool.statistics->tree->viewport(), w.cell_center(0, 1));  // NEG in a.txt
    // The number in the cell and the number of lines listed must agree, 3 for NEG in a.txt. That
    // shows that the old search's matches are kept along with its counts.
    QCOMPARE(w.concordance()->rowCount(), neg_in_a.toInt());
    QVERIFY(w.dialogs.messages.empty());

    const QString path = dir_.filePath("after.csv");
    w.dialogs.save_answer = path;
    w.tool.save_results();
    QTRY_COMPARE(w.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(w.dialogs.messages[0].text, "Results saved to " + path.toStdString());
    const QList<QByteArray> lines = read_file(path).split('\n');
    QCOMPARE(lines[0], QByteArray("\xEF\xBB\xBF" "PATTERN,a.txt,b.txt"));
    // The row ends in 0 because b.txt has no negation. Had the failed or stopped search got in,
    // the columns would be those of other files.
    QCOMPARE(lines[1], QByteArray("NEG,") + neg_in_a.toUtf8() + QByteArray(",0"));
  }

  void searched_window(Window& w) {
    w.load_patterns(write_file(dir_, "patterns.txt", kPatterns));
    // NEG finds "not", "n't" and "Not" in a.txt, 3 in 7 words, with case ignored; Q finds 2
    // question marks there. In b.txt the one word gives Q 1 and NEG 0.
    w.load_corpus({write_file(dir_, "a.txt", "I do not know. Don't? Not now?"), write_file(dir_, "b.txt", "Why?")});
    QVERIFY(w.search_and_wait());
    QCOMPARE(w.table()->rowCount(), 3);
  }
};

// The class is defined in this source file, so the moc code for its slots is included below it,
// where the definition is known. The macro also creates the application object that widgets need.
QTEST_MAIN(LinguisticQueryToolTest)
#include "test_linguistic_query_tool.moc"
