// The window end to end: real files in a temporary folder, the real core and
// search thread, and the dialogs answered through FakeDialogs.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <memory>

#include "core/concordance.h"
#include "core/display_values.h"
#include "fake_dialogs.h"
#include "ui/linguistic_query_tool.h"

using namespace quorvel;

namespace {

constexpr int kSearchTimeoutMs = 30000;

// One window with its fake dialogs, shown so that hit-testing has geometry.
struct Window {
  QMainWindow root;
  FakeDialogs dialogs;
  LinguisticQueryTool tool{root, dialogs};

  Window() {
    root.show();
    [[maybe_unused]] bool exposed = QTest::qWaitForWindowExposed(&root);
  }

  QAbstractItemModel* table() const { return tool.tree->model(); }
  QAbstractItemModel* concordance() const { return tool.conc_tree->model(); }

  QString cell(int row, int column) const { return table()->index(row, column).data().toString(); }

  QStringList headings(const QAbstractItemModel* model) const {
    QStringList result;
    for (int c = 0; c < model->columnCount(); ++c) result << model->headerData(c, Qt::Horizontal).toString();
    return result;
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

  QPoint cell_center(int row, int column) const {
    return tool.tree->visualRect(table()->index(row, column)).center();
  }
  void double_click(QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseDClick(target, button, {}, at);
  }

  // What the display drop-down's selection event delivers.
  void choose_display(const QString& mode) {
    tool.display_var->setCurrentIndex(tool.display_var->findText(mode));
    emit tool.display_var->textActivated(mode);
  }

  bool statistics_in_front() const { return tool.notebook->currentWidget() == tool.stats_frame; }
};

// Writes a file in dir and returns its path.
QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  file.write(content);
  return path;
}

QByteArray read_file(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// A corpus big enough that a search is still running when the test acts.
QByteArray big_text() {
  QByteArray text;
  for (int i = 0; i < 300000; ++i) text += "the quick brown fox does not jump? ";
  return text;
}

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
    QCoreApplication::setApplicationName(QStringLiteral("test_linguistic_query_tool"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.filePath(QStringLiteral("settings")));
  }
  // Every test starts as a first run.
  void init() { QSettings().clear(); }

  void window_starts_with_its_settings_and_empty_tables() {
    Window w;
    QCOMPARE(w.root.windowTitle(), QString("Quorvel 3.3"));
    QCOMPARE(w.root.size(), QSize(1200, 700));
    QCOMPARE(w.tool.notebook->count(), 2);
    QCOMPARE(w.tool.notebook->tabText(0), QString("Statistics"));
    QCOMPARE(w.tool.notebook->tabText(1), QString("Concordance"));
    QVERIFY(w.statistics_in_front());

    QVERIFY(!w.tool.case_var->isChecked());
    QVERIFY(!w.tool.transpose_var->isChecked());
    QCOMPARE(w.tool.encoding_var->currentText(), QString("UTF-8"));
    QCOMPARE(w.tool.encoding_var->count(), 2);
    QCOMPARE(w.tool.encoding_var->itemText(1), QString("ANSI"));
    QCOMPARE(w.tool.display_var->currentText(), QString("Counts"));
    QCOMPARE(w.tool.display_var->count(), 3);
    QCOMPARE(w.tool.display_var->itemText(1), QString("Ratio"));
    QCOMPARE(w.tool.display_var->itemText(2), QString("tf-idf"));
    QCOMPARE(w.tool.progress->minimum(), 0);
    QCOMPARE(w.tool.progress->maximum(), 100);
    QCOMPARE(w.tool.progress->value(), 0);

    QCOMPARE(w.table()->columnCount(), 0);
    QCOMPARE(w.headings(w.concordance()), QStringList({"FILE", "LEFT", "NODE", "RIGHT"}));
    const QList<int> widths = {150, 400, 200, 400};
    for (int c = 0; c < 4; ++c) QCOMPARE(w.tool.conc_tree->header()->sectionSize(c), widths[c]);

    QStringList groups;
    for (auto* group : w.tool.stats_frame->findChildren<QGroupBox*>()) groups << group->title();
    QCOMPARE(groups, QStringList({"Pattern Settings", "Corpus Settings", "Analysis", "Notes"}));
    QStringList buttons;
    for (QWidget* tab : {w.tool.stats_frame, w.tool.conc_frame}) {
      for (auto* button : tab->findChildren<QPushButton*>()) buttons << button->text().remove('&');
    }
    QCOMPARE(buttons, QStringList({"Pattern File", "Corpus Files", "Search", "Stop", "Save", "Save concordance"}));

    auto* notes = w.tool.stats_frame->findChildren<QGroupBox*>().last()->findChild<QLabel*>();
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
    QTest::newRow("cancelled") << QString() << 0 << QString() << QString() << 0;
    QTest::newRow("loaded") << write_file(dir_, "patterns.txt", kPatterns) << 1 << "Success"
                            << "Loaded 3 patterns." << 3;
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
    if (boxes == 1) {
      QCOMPARE(QString::fromStdString(w.dialogs.messages[0].title), title);
      QVERIFY2(QString::fromStdString(w.dialogs.messages[0].text).startsWith(text_start),
               w.dialogs.messages[0].text.c_str());
    }
    QCOMPARE(int(w.tool.state().patterns.size()), labels);
  }

  void corpus_files_command_counts_distinct_file_names() {
    QTemporaryDir other;
    Window w;
    w.load_corpus({});
    QVERIFY(w.dialogs.messages.empty());
    QCOMPARE(w.dialogs.requests.at(0).kind, QString("open many"));
    QCOMPARE(w.dialogs.requests.at(0).filter, QString("Text files (*.txt)"));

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
    QTest::newRow("pattern file without labels") << QByteArray("no label here\n") << true;
  }
  void search_is_refused_without_inputs() {
    QFETCH(QByteArray, patterns);
    QFETCH(bool, with_corpus);
    Window w;
    if (!patterns.isEmpty()) w.load_patterns(write_file(dir_, "refusal.txt", patterns));
    if (with_corpus) w.load_corpus({write_file(dir_, "a.txt", "not")});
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
    w.tool.transpose_var->setChecked(true);
    const QString path = dir_.filePath("results.csv");
    w.dialogs.save_answer = path;
    w.tool.save_results();
    w.tool.transpose_var->setChecked(false);  // what was asked for is what gets written
    QTRY_COMPARE(w.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(w.dialogs.messages.back().text, "Results saved to " + path.toStdString());
    const QList<QByteArray> lines = read_file(path).split('\n');
    QCOMPARE(lines[0], QByteArray("\xEF\xBB\xBF" "FILES,NEG,Q,NONE"));
    QVERIFY2(lines[1].startsWith("a.txt,") && lines[1].contains('.'), lines[1].constData());
  }

  void save_concordance_writes_the_lines_on_screen() {
    Window w;
    searched_window(w);
    w.double_click(w.tool.tree->viewport(), w.cell_center(1, 1));  // Q in a.txt
    const QString path = dir_.filePath("lines.txt");
    w.dialogs.save_answer = path;
    w.dialogs.messages.clear();
    w.tool.save_concordance();
    w.double_click(w.tool.tree->viewport(), w.cell_center(0, 1));  // what was shown is what gets written
    QTRY_COMPARE(w.dialogs.messages.size(), std::size_t{1});

    QCOMPARE(w.dialogs.requests.back().filter, QString("Excel files (*.xlsx);;Text (Tab-separated) (*.txt)"));
    QCOMPARE(w.dialogs.requests.back().default_suffix, QString("xlsx"));
    QCOMPARE(w.dialogs.messages.back().text, "Concordance saved to " + path.toStdString());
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
      corpus << write_file(dir_, name, "it is not here? not at all");
    }
    w.load_corpus(corpus);
    QVERIFY(w.search_and_wait());
    QCOMPARE(w.tool.progress->value(), 100);

    // The bar is reset by the next search's first notice, not before.
    QSignalSpy values(w.tool.progress, &QProgressBar::valueChanged);
    QVERIFY(w.search_and_wait());
    QList<int> seen;
    for (const auto& call : values) seen << call.at(0).toInt();
    QCOMPARE(seen, QList<int>({0, 25, 50, 75, 100}));
    QCOMPARE(w.tool.progress->value(), 100);

    QCOMPARE(w.headings(w.table()), QStringList({"PATTERN", "one.txt", "two.txt", "three.txt", "four.txt"}));
    QCOMPARE(w.table()->rowCount(), 3);
    QCOMPARE(w.cell(0, 0), QString("NEG"));
    QCOMPARE(w.cell(0, 1), QString("2"));
    QCOMPARE(w.cell(1, 4), QString("1"));
    QCOMPARE(w.cell(2, 2), QString("0"));
    const auto alignment = w.table()->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    QVERIFY(alignment & Qt::AlignRight);
    QHeaderView* header = w.tool.tree->header();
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
    w.tool.tree->header()->resizeSection(1, 300);  // a refill sets the widths again
    for (const char* mode : {"Ratio", "tf-idf", "Counts"}) {
      w.choose_display(mode);
      QCOMPARE(w.tool.tree->header()->sectionSize(1), 120);
      QCOMPARE(w.tool.state().current_display_mode, std::string(mode));
      const DisplayData expected = calculate_display_values(w.tool.state());
      QCOMPARE(w.cell(0, 1), QString::fromStdString(expected.find("a.txt")->find("NEG")->text()));
    }
  }

  void rows_follow_the_loaded_patterns_and_columns_the_last_search() {
    Window w;
    w.load_patterns(write_file(dir_, "ab.txt", "A== a\nB== b\n"));
    w.load_corpus({write_file(dir_, "ab-corpus.txt", "a b b")});
    QVERIFY(w.search_and_wait());
    w.load_patterns(write_file(dir_, "bc.txt", "B== b\nC== c\n"));
    QCOMPARE(w.cell(0, 0), QString("A"));  // loading does not refill

    w.choose_display("Counts");  // the mode already shown still refills
    QCOMPARE(w.table()->rowCount(), 2);
    QCOMPARE(w.cell(0, 0), QString("B"));
    QCOMPARE(w.cell(1, 0), QString("C"));
    QCOMPARE(w.cell(1, 1), QString("0"));
  }

  void failed_search_shows_its_error_and_keeps_the_table_until_a_refill_data() {
    QTest::addColumn<int>("missing");          // which of three files cannot be read
    QTest::addColumn<int>("progress");
    QTest::addColumn<QStringList>("refilled");  // headings after the next refill
    QTest::addColumn<int>("refilled_rows");
    QTest::newRow("second file missing") << 1 << 33 << QStringList({"PATTERN", "first.txt"}) << 3;
    // Nothing finished: the refill drops the rows and keeps the old columns.
    QTest::newRow("first file missing") << 0 << 0 << QStringList({"PATTERN", "a.txt", "b.txt"}) << 0;
  }
  void failed_search_shows_its_error_and_keeps_the_table_until_a_refill() {
    QFETCH(int, missing);
    QFETCH(int, progress);
    QFETCH(QStringList, refilled);
    QFETCH(int, refilled_rows);
    Window w;
    searched_window(w);
    const QString before = w.cell(0, 1);
    QStringList corpus = {write_file(dir_, "first.txt", "not"), write_file(dir_, "second.txt", "not"),
                          write_file(dir_, "third.txt", "not")};
    corpus[missing] = dir_.filePath("missing.txt");
    w.load_corpus(corpus);
    w.dialogs.messages.clear();

    QVERIFY(w.search_and_wait());
    QCOMPARE(w.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(w.dialogs.messages[0].kind, UserMessage::Kind::error);
    QCOMPARE(w.dialogs.messages[0].title, std::string("Search Error"));
    QVERIFY(!w.dialogs.messages[0].text.empty());
    QCOMPARE(w.tool.progress->value(), progress);
    QCOMPARE(w.headings(w.table()), QStringList({"PATTERN", "a.txt", "b.txt"}));
    QCOMPARE(w.cell(0, 1), before);

    w.choose_display("Counts");
    QCOMPARE(w.headings(w.table()), refilled);
    QCOMPARE(w.table()->rowCount(), refilled_rows);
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
    QCOMPARE(w.tool.state().results.keys(), std::vector<std::string>({"small.txt"}));
    QCOMPARE(w.tool.progress->value(), 100);
  }

  void destroying_the_window_during_a_search_is_safe() {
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
    QWidget* viewport = w.tool.tree->viewport();
    if (where == "heading") {
      QHeaderView* header = w.tool.tree->header();
      w.double_click(header->viewport(), QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
    } else if (where == "pattern") {
      w.double_click(viewport, w.cell_center(0, 0));
    } else if (where == "zero") {
      w.double_click(viewport, w.cell_center(0, 2));  // NEG in b.txt
    } else if (where == "below") {
      w.double_click(viewport, w.cell_center(2, 1) + QPoint(0, 3 * w.tool.tree->visualRect(w.table()->index(2, 1)).height()));
    } else if (where == "right button") {
      w.double_click(viewport, w.cell_center(0, 1), Qt::RightButton);
    } else {
      w.double_click(viewport, w.cell_center(0, 1));  // NEG in a.txt
    }

    QVERIFY(w.dialogs.messages.empty());
    QCOMPARE(w.statistics_in_front(), !opens);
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
    w.double_click(w.tool.tree->viewport(), w.cell_center(0, 1));
    QCOMPARE(w.concordance()->rowCount(), 3);

    w.tool.notebook->setCurrentWidget(w.tool.stats_frame);
    w.tool.tree->setFocus();
    w.tool.tree->setCurrentIndex(w.table()->index(1, 1));
    QTest::keyClick(w.tool.tree, Qt::Key_Right);  // the keyboard walks cells, not rows
    QCOMPARE(w.tool.tree->currentIndex(), w.table()->index(1, 2));  // Q in b.txt
    QTest::keyClick(w.tool.tree, Qt::Key_Return);
    QVERIFY(!w.statistics_in_front());
    QCOMPARE(w.concordance()->rowCount(), 1);
    QCOMPARE(w.concordance()->index(0, 0).data().toString(), QString("b.txt"));
    QCOMPARE(w.concordance()->index(0, 2).data().toString(), QString("?"));
  }

  void concordance_lines_line_up_on_the_match() {
    Window w;
    searched_window(w);
    w.double_click(w.tool.tree->viewport(), w.cell_center(0, 1));
    const QModelIndex left = w.concordance()->index(0, 1);
    QVERIFY(left.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    QVERIFY(left.siblingAtColumn(2).data(Qt::FontRole).value<QFont>().bold());

    // Resizing below a column's own minimum is held back to it.
    QHeaderView* header = w.tool.conc_tree->header();
    header->resizeSection(1, 50);
    QCOMPARE(header->sectionSize(1), 200);
    header->resizeSection(2, 50);
    QCOMPARE(header->sectionSize(2), 100);
  }

  void stored_data_missing_selects_and_empties_the_concordance_with_a_warning() {
    Window w;
    w.load_patterns(write_file(dir_, "empty-match.txt", "NEG== not\nEMPTY== x*\n"));
    w.load_corpus({write_file(dir_, "words.txt", "not not"), write_file(dir_, "empty.txt", "")});
    QVERIFY(w.search_and_wait());
    QCOMPARE(w.cell(1, 2), QString("1"));  // the empty match in the empty file

    w.double_click(w.tool.tree->viewport(), w.cell_center(0, 1));
    QCOMPARE(w.concordance()->rowCount(), 2);
    w.tool.notebook->setCurrentWidget(w.tool.stats_frame);
    w.dialogs.messages.clear();

    w.double_click(w.tool.tree->viewport(), w.cell_center(1, 2));
    QVERIFY(!w.statistics_in_front());
    QCOMPARE(w.concordance()->rowCount(), 0);
    QCOMPARE(w.dialogs.messages.size(), std::size_t{1});
    QCOMPARE(w.dialogs.messages[0].kind, UserMessage::Kind::warning);
    QCOMPARE(w.dialogs.messages[0].title, std::string("Concordance"));
    QCOMPARE(w.dialogs.messages[0].text, std::string(kConcordanceDataMissing));
  }

 private:
  // Patterns NEG, Q, NONE searched over a.txt (NEG 3, Q 2) and b.txt (Q 1).
  void searched_window(Window& w) {
    w.load_patterns(write_file(dir_, "patterns.txt", kPatterns));
    w.load_corpus({write_file(dir_, "a.txt", "I do not know. Don't? Not now?"), write_file(dir_, "b.txt", "Why?")});
    QVERIFY(w.search_and_wait());
    QCOMPARE(w.table()->rowCount(), 3);
  }
};

QTEST_MAIN(LinguisticQueryToolTest)
#include "test_linguistic_query_tool.moc"
