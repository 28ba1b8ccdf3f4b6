// The Words, Keywords and Collocates tabs in the real window: small corpora
// worked by hand in a temporary folder, the real search, the dialogs
// answered through FakeDialogs.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "tests/ui/window_fixture.h"
#include "ui/collocates_tab.h"
#include "ui/concordance_model.h"
#include "ui/concordance_tab.h"
#include "ui/dispersion_tab.h"
#include "ui/keywords_tab.h"
#include "ui/linguistic_query_tool.h"
#include "ui/statistics_tab.h"
#include "ui/words_tab.h"

using namespace quorvel;

namespace {

// Loads small corpora with known counts into a whole window, runs the real search and compares
// what the tabs show with figures worked out by hand. A test writes its files into one temporary
// folder, searches, waits for the tab it needs to stop being busy, and then reads the table
// through its item model, as a view would. Row openings are followed into the concordance tab, and
// saves are read back from disk. The tests share the folder and the settings store; the settings
// are cleared before each test, while files stay until a later test overwrites them.
constexpr int kTimeoutMs = testing::kSaveTimeoutMs;  // a hang detector, not a speed check
using testing::read_file;

struct Window : testing::WindowFixture {
  // Runs a save command with the file dialog already answered, and returns the message the window
  // shows for it. The answer has to be set before the command, which asks for the path while it
  // runs.
  UserMessage save(const QString& path, const std::function<void()>& command) {
    dialogs.save_answer = path;
    // Messages pile up over a window's life, so the count from before the command is what tells
    // this save's message from an earlier one.
    const std::size_t before = dialogs.messages.size();
    command();
    [[maybe_unused]] bool shown = QTest::qWaitFor([&] { return dialogs.messages.size() > before; }, kTimeoutMs);
    return dialogs.messages.back();
  }
};

// Creates the parent folders as needed, replaces any file of that name, and returns the path so
// that a corpus can be written and listed in one expression. The file is closed on return, so its
// bytes are out before the search opens it.
QString write_file(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  file.write(content);
  return path;
}

// Reads the display role, so the expected values in the tests are the formatted texts a user sees,
// in the model's present row order.
QStringList column_texts(const QAbstractItemModel& model, int column) {
  QStringList texts;
  for (int row = 0; row < model.rowCount(); ++row) texts << model.index(row, column).data().toString();
  return texts;
}

QStringList row_texts(const QAbstractItemModel& model, int row) {
  QStringList texts;
  for (int column = 0; column < model.columnCount(); ++column) texts << model.index(row, column).data().toString();
  return texts;
}

// The column headed heading, or -1.
int column_of(const QAbstractItemModel& model, const QString& heading) {
  for (int column = 0; column < model.columnCount(); ++column) {
    if (model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() == heading) return column;
  }
  return -1;
}

// Waits for a tab's background work to end. A tab that has not started yet also counts as settled,
// so where work may begin later the tests wait for a heading or a row count instead.
template <typename Tab>
bool settled(const Tab& tab) {
  return QTest::qWaitFor([&] { return !tab.busy(); }, kTimeoutMs);
}

QList<QStringList> table_texts(const QAbstractItemModel& model) {
  QList<QStringList> rows;
  for (int row = 0; row < model.rowCount(); ++row) rows << row_texts(model, row);
  return rows;
}

void double_click_row(QTableView* view, int row) {
  // The click needs a point inside the viewport, and a row scrolled out of sight has none, so the
  // row is brought into view before its rectangle is taken.
  view->scrollTo(view->model()->index(row, 0));
  const QRect cell = view->visualRect(view->model()->index(row, 0));
  // A real double-click presses first; the view answers only a press on the same row.
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

}  // namespace

// Each test builds its own Window, so no tab state passes from one to the next. The corpora are
// kept tiny so that each expected figure can be checked by counting words.
class WordTabsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  QString path(const QString& name) const { return dir_.filePath(name); }

  // Folder a: 10 tokens (cat 5, the 3, dog 2); folder b: 10 tokens (the 8,
  // dog 2). As the word list of a alone it reads the 4 and cat 3 etc. below.
  QStringList two_folders() {
    // The one capitalised The in a2.txt makes the count of 3 for folder a depend on case being
    // ignored. The folder names matter too: they become the names of the two groups that are
    // compared.
    return {write_file(path("a/a1.txt"), "cat cat cat cat dog the"), write_file(path("a/a2.txt"), "cat The dog the"),
            write_file(path("b/b1.txt"), "the the the dog"), write_file(path("b/b2.txt"), "the the the dog the the")};
  }
  // 13 tokens: the 4, cat 3, dog 2, a, and, ran, saw 1 each.
  QStringList story() {
    return {write_file(path("story/s1.txt"), "The cat saw the dog. The dog ran."),
            write_file(path("story/s2.txt"), "A cat and the cat.")};
  }
  // collocates_test.cpp's two files, x the node.
  QStringList nodes() {
    // 11 tokens in all: x 4, a 4, c 2, b 1. The a between the first two x's is next to both of
    // them, which tests whether a shared neighbour is counted once.
    return {write_file(path("nodes/one.txt"), "x a x b c a x"), write_file(path("nodes/two.txt"), "c a x a")};
  }

  // The default pattern gives the label X to the word x standing alone. The pattern file is
  // rewritten on each call, so a test may search again with other patterns.
  void search(Window& w, const QStringList& corpus, const QByteArray& patterns = "X== \\bx\\b\n") {
    w.load_patterns(write_file(path("patterns.txt"), patterns));
    w.load_corpus(corpus);
    // A failed QVERIFY leaves this helper only; the calling test is marked as failed but runs on
    // to its next line.
    QVERIFY(w.search_and_wait());
  }

  // nodes() in two folders; the first takes 13 bytes of text and 3 spans of
  // 8 bytes, 37 in all, so a budget of 40 keeps it and lets the second go.
  QStringList nodes_in_folders() {
    // The second file takes 7 bytes of text and one span of 8, 15 in all. After the first file's
    // 37 only 3 of the 40 are left, so it cannot be kept.
    return {write_file(path("kept/a/one.txt"), "x a x b c a x"), write_file(path("kept/b/two.txt"), "c a x a")};
  }

  // Every table and every row's lines, as the tabs show them.
  struct WordTables {
    QList<QStringList> words, keywords, collocates, clusters, forms;
    // These three stay empty when word_tables() is asked for tables without lines, so such a
    // result must be compared table by table.
    QList<QStringList> type_lines, collocate_lines, cluster_lines;
    // Lets one comparison cover all eight lists at once.
    bool operator==(const WordTables&) const = default;
  };

  // Opens a row and returns the concordance lines it leads to, or an empty list if the concordance
  // tab never comes forward.
  static QList<QStringList> shown_lines(Window& w, const std::function<void()>& open) {
    // Leaves the concordance tab first. If it were still in front from an earlier opening, the
    // wait below would end at once and the old lines would be read.
    w.tool.notebook->setCurrentWidget(w.tool.statistics);
    open();
    if (!QTest::qWaitFor([&] { return w.tool.notebook->currentWidget() == w.tool.concordance; }, kTimeoutMs)) return {};
    // The tab can come forward before its lines are in their final order, and reading them then
    // would make the comparison depend on timing.
    [[maybe_unused]] bool sorted = QTest::qWaitFor([&] { return !w.tool.concordance->order_pending(); }, kTimeoutMs);
    return table_texts(w.tool.concordance->model());
  }

  // Takes the word, keyword, collocate, form and cluster tables in turn from one searched window.
  // When a wait runs out it returns what it has so far, so a timeout shows up as a missing table
  // in the caller's comparison.
  WordTables word_tables(Window& w, bool with_lines) {
    WordTables tables;
    CollocatesTab& tab = *w.tool.collocates;
    if (!settled(*w.tool.words) || !settled(*w.tool.keywords) || !settled(tab)) return tables;
    tables.words = table_texts(*w.tool.words->view->model());
    // The two folders give x 4, a 4, c 2 and b 1 together, so a minimum of 5 would leave the table
    // empty; 1 lets all four types in.
    w.tool.keywords->minimum_var->setValue(1);
    if (!settled(*w.tool.keywords)) return tables;
    tables.keywords = table_texts(*w.tool.keywords->view->model());
    tab.show_var->setCurrentIndex(static_cast<int>(CollocatesTab::Shown::collocates));
    tab.left_var->setValue(1);
    tab.right_var->setValue(1);
    tab.minimum_cooccurrence_var->setValue(1);
    tab.minimum_frequency_var->setValue(1);
    // Not being busy is not enough here, as the tab may not have taken up the new window yet. The
    // heading names the window the table was made with, so both are checked together.
    if (!QTest::qWaitFor([&] { return !tab.busy() && tab.heading_var->text().contains("1 tokens left"); },
                         kTimeoutMs)) {
      return tables;
    }
    tables.collocates = table_texts(*tab.view->model());
    // Row 0 is a with 4 and row 1 is b with 1, so this opens the rarer collocate, which has a
    // single line.
    if (with_lines) tables.collocate_lines = shown_lines(w, [&] { tab.open_row(1); });  // b
    tab.show_var->setCurrentIndex(static_cast<int>(CollocatesTab::Shown::forms));
    if (!settled(tab)) return tables;
    tables.forms = table_texts(*tab.view->model());
    tab.show_var->setCurrentIndex(static_cast<int>(CollocatesTab::Shown::clusters));
    tab.cluster_left_var->setValue(1);
    // As with the collocates, the heading shows that the new cluster size has been applied and
    // that the forms table is gone.
    if (!QTest::qWaitFor([&] { return !tab.busy() && tab.heading_var->text().startsWith("Clusters of X, 1"); },
                         kTimeoutMs)) {
      return tables;
    }
    tables.clusters = table_texts(*tab.view->model());
    if (with_lines) {
      tables.cluster_lines = shown_lines(w, [&] { tab.open_row(0); });  // a x
      tables.type_lines = shown_lines(w, [&] { w.tool.words->open_type("a"); });
    }
    return tables;
  }

 private slots:
  // Runs once before the tests. The settings are sent to an INI file in the temporary folder
  // before any window exists, so the tests neither read nor change the settings of the user who
  // runs them.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("test_word_tabs"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.filePath(QStringLiteral("settings")));
  }
  // Runs before each test. Without it the reference corpus remembered by one test would be loaded
  // by the windows of the next.
  void init() { QSettings().clear(); }

  void the_tabs_say_plainly_when_there_are_no_words() {
    Window w;
    QCOMPARE(w.tool.notebook->tabText(4), QString("Keywords"));
    QCOMPARE(w.tool.notebook->tabText(5), QString("Words"));
    QCOMPARE(w.tool.notebook->tabText(6), QString("Collocates"));
    const QString before = QStringLiteral("No search yet: load corpus files and run a search (F5) to see their words.");
    QCOMPARE(w.tool.words->heading_var->text(), before);
    QCOMPARE(w.tool.keywords->heading_var->text(), before);
    QCOMPARE(w.tool.collocates->heading_var->text(), before);
    // The signal is emitted directly and the message is read with no wait, so the refusal has to
    // be given within the call.
    emit w.tool.words->save_requested();
    QCOMPARE(w.dialogs.messages.back().text, std::string("No results to save."));

    // The file has content but no tokens. That must read differently from not having searched at
    // all, so both headings are checked in the same window.
    search(w, {write_file(path("empty/punctuation.txt"), "... !!! ???")});
    QVERIFY(settled(*w.tool.words));
    const QString none = QStringLiteral("The last search found no words in its files.");
    QCOMPARE(w.tool.words->heading_var->text(), none);
    QCOMPARE(w.tool.keywords->heading_var->text(), none);
    QCOMPARE(w.tool.collocates->heading_var->text(), none);
    QCOMPARE(w.tool.words->view->model()->rowCount(), 0);
  }

  void the_word_list_filters_cuts_and_opens_a_words_lines() {
    Window w;
    search(w, story());
    WordsTab& words = *w.tool.words;
    QVERIFY(settled(words));
    QCOMPARE(words.heading_var->text(), QString("13 tokens, 7 types in 2 files"));
    const QAbstractItemModel& model = *words.view->model();
    // Types come by falling frequency, and equal ones by the alphabet: a, and, ran and saw have 1
    // each.
    QCOMPARE(column_texts(model, 0), (QStringList{"the", "cat", "dog", "a", "and", "ran", "saw"}));
    // 4 of 13 tokens is 307.692 per 1,000. The third column is the number of files with the word
    // out of the files searched; dog stands in s1.txt alone, hence 1 / 2 below.
    QCOMPARE(row_texts(model, 0), (QStringList{"the", "4", "2 / 2", "307.692"}));
    QCOMPARE(row_texts(model, 2), (QStringList{"dog", "2", "1 / 2", "153.846"}));
    QCOMPARE(model.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QString("PER 1,000 TOKENS"));

    const struct {
      const char* text;
      int kind;  // the drop-down's: text, whole word, expression
      int minimum;
      QStringList expected;
    } cases[] = {
        {"A", 0, 1, {"cat", "a", "and", "ran", "saw"}},  // case ignored, as the concordance's filter does
        {"a", 1, 1, {"a"}},
        {"d.g|^s", 2, 1, {"dog", "saw"}},
        {"", 0, 2, {"the", "cat", "dog"}},
        {"a", 0, 3, {"cat"}},
    };
    // Each case sets kind, minimum and text afresh before pressing Return, so none depends on the
    // one before. In the last, four of the five types containing an a fall below the minimum of 3
    // and cat remains.
    for (const auto& c : cases) {
      words.filter_kind_var->setCurrentIndex(c.kind);
      words.minimum_var->setValue(c.minimum);
      words.filter_var->setText(QString::fromUtf8(c.text));
      QTest::keyClick(words.filter_var, Qt::Key_Return);
      QVERIFY(settled(words));
      QCOMPARE(column_texts(model, 0), c.expected);
    }
    // A broken expression leaves the list as it was, and says so.
    words.filter_kind_var->setCurrentIndex(2);
    words.filter_var->setText(QStringLiteral("(a"));
    QTest::keyClick(words.filter_var, Qt::Key_Return);
    QVERIFY(settled(words));
    QVERIFY(words.status_var->text().contains("the expression is invalid"));
    // The last case left only cat in the list. The filter and minimum are reset so that row 0 is
    // the again when it is double-clicked.
    words.filter_var->clear();
    words.minimum_var->setValue(1);
    QTest::keyClick(words.filter_var, Qt::Key_Return);
    QVERIFY(settled(words));

    w.tool.notebook->setCurrentWidget(&words);
    double_click_row(words.view, 0);  // the
    QVERIFY(QTest::qWaitFor([&] { return w.tool.notebook->currentWidget() == w.tool.concordance; }, kTimeoutMs));
    const ConcordanceModel& lines = w.tool.concordance->model();
    // The list counts The and the as one type, so opening it must bring both spellings, each as it
    // is written in the text: three lines from s1.txt and one from s2.txt.
    QCOMPARE(column_texts(lines, ConcordanceModel::node_column), (QStringList{"The", "the", "The", "the"}));
    QCOMPARE(column_texts(lines, ConcordanceModel::file_column), (QStringList{"s1.txt", "s1.txt", "s1.txt", "s2.txt"}));

    // A heading's click sorts where the list is made, and the sort holds
    // through a new minimum.
    words.view->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    QVERIFY(settled(words));
    QCOMPARE(column_texts(model, 0), (QStringList{"a", "and", "cat", "dog", "ran", "saw", "the"}));
    words.minimum_var->setValue(2);
    QTest::keyClick(words.filter_var, Qt::Key_Return);
    QVERIFY(settled(words));
    QCOMPARE(column_texts(model, 0), (QStringList{"cat", "dog", "the"}));
    // Sorts by frequency with the minimum of 2 still in force: dog 2, cat 3, the 4.
    words.view->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    QVERIFY(settled(words));
    QCOMPARE(column_texts(model, 0), (QStringList{"dog", "cat", "the"}));
  }

  void with_case_the_word_list_and_its_lines_keep_case() {
    Window w;
    // Set before the search, so that the words are counted with their case from the start.
    w.tool.statistics->case_var->setChecked(true);
    search(w, story());
    WordsTab& words = *w.tool.words;
    QVERIFY(settled(words));
    const QAbstractItemModel& model = *words.view->model();
    // With case kept, the 4 split into The 2 and the 2, level with dog. Capitals sort before small
    // letters among equals, so The comes before dog. The singles after these four are left out of
    // the check.
    QCOMPARE(column_texts(model, 0).mid(0, 4), (QStringList{"cat", "The", "dog", "the"}));
    words.open_type("The");
    QVERIFY(QTest::qWaitFor([&] { return w.tool.notebook->currentWidget() == w.tool.concordance; }, kTimeoutMs));
    QCOMPARE(column_texts(w.tool.concordance->model(), ConcordanceModel::node_column), (QStringList{"The", "The"}));
  }

  void the_word_list_copies_and_saves_in_the_three_formats() {
    Window w;
    search(w, story());
    QVERIFY(settled(*w.tool.words));
    const auto save = [&] { emit w.tool.words->save_requested(); };
    const UserMessage csv = w.save(path("words.csv"), save);
    QCOMPARE(csv.text, ("Word list saved to " + path("words.csv")).toStdString());
    // The file opens with a UTF-8 byte order mark. The last heading is quoted because it contains
    // a comma, which would otherwise split it into two columns.
    QVERIFY(read_file(path("words.csv"))
                .startsWith("\xEF\xBB\xBFTYPE,FREQUENCY,RANGE,\"PER 1,000 TOKENS\"\nthe,4,2 / 2,307.692\ncat,3,2 / 2,"));
    w.save(path("words.txt"), save);
    QVERIFY(read_file(path("words.txt")).contains("dog\t2\t1 / 2\t153.846\n"));
    const UserMessage workbook = w.save(path("words.xlsx"), save);
    QCOMPARE(workbook.kind, UserMessage::Kind::information);
    // An .xlsx workbook is a ZIP archive, and those begin with the letters PK. The cells inside
    // are not checked here.
    QVERIFY(read_file(path("words.xlsx")).startsWith("PK"));
  }

  // Group a against group b (folders), minimum 5: dog (2 + 2) is left out.
  // G² over the two cells, p from χ² with 1 degree of freedom, worked out
  // with Python's math module:
  //   g2 = 2 * sum(o * log(o / e)), e_a = n_a (f_a + f_b) / (n_a + n_b)
  //   p = erfc(sqrt(g2 / 2)); log ratio = log2((f_a / n_a) / (f_b / n_b)), 0 as 0.5
  //   cat 5 / 0 of 10 / 10: G² 6.931, p 0.008469, log ratio 3.322
  //   the 3 / 8 of 10 / 10: G² 2.358, p 0.1246, log ratio -1.415
  void keywords_compare_group_a_with_group_b() {
    Window w;
    search(w, two_folders());
    KeywordsTab& keywords = *w.tool.keywords;
    QVERIFY(settled(keywords));
    QCOMPARE(keywords.heading_var->text(), QString("Keywords of a against b"));
    const QAbstractItemModel& model = *keywords.view->model();
    QCOMPARE(column_texts(model, 0), (QStringList{"cat", "the"}));
    const int g2 = column_of(model, "LOG-LIKELIHOOD");
    const int p = column_of(model, "P");
    const int ratio = column_of(model, "LOG RATIO");
    const int direction = column_of(model, "DIRECTION");
    // column_of() gives -1 for a heading that is missing, and 0 would be the word itself. This
    // stops the test here, before a wrong column is read below.
    QVERIFY(g2 > 0 && p > 0 && ratio > 0 && direction > 0);
    // cat is expected 10 * 5 / 20 = 2.5 times in a and found 5 times, and the empty cell for b
    // adds nothing: 2 * 5 * ln(5 / 2.5) = 6.931.
    QCOMPARE(model.index(0, g2).data().toString(), QString("6.931"));
    QCOMPARE(model.index(0, p).data().toString(), QString("0.008469"));
    QCOMPARE(model.index(0, ratio).data().toString(), QString("3.322"));
    QCOMPARE(model.index(1, g2).data().toString(), QString("2.358"));
    QCOMPARE(model.index(1, ratio).data().toString(), QString("-1.415"));
    QCOMPARE(model.index(0, direction).data().toString(), QString("+"));
    // The direction is shown with the true minus sign, U+2212, while negative numbers such as
    // -1.415 above use the plain hyphen. The two are not equal as strings.
    QCOMPARE(model.index(1, direction).data().toString(), QString("\u2212"));
    QCOMPARE(keywords.chart->chart().bars.size(), 2u);
    QCOMPARE(keywords.chart->chart().bars[1].type, std::string("the"));
    QVERIFY(keywords.chart->chart().bars[1].log_ratio < 0);

    // The minimum applies to both groups together: dog has 2 + 2 = 4 and now enters. Its share is
    // the same in a and b, so its G² is 0 and it comes last.
    keywords.minimum_var->setValue(4);
    QVERIFY(settled(keywords));
    QCOMPARE(column_texts(model, 0), (QStringList{"cat", "the", "dog"}));

    const auto save = [&] { emit keywords.save_table_requested(); };
    QCOMPARE(w.save(path("keywords.csv"), save).text, ("Keywords saved to " + path("keywords.csv")).toStdString());
    QVERIFY(read_file(path("keywords.csv")).contains("\ncat,5,"));
    w.save(path("keywords.txt"), save);
    QVERIFY(read_file(path("keywords.txt")).contains("\ncat\t5\t"));
    w.save(path("keywords.xlsx"), save);
    QVERIFY(read_file(path("keywords.xlsx")).startsWith("PK"));
    const auto save_chart = [&] { emit keywords.save_chart_requested(); };
    QCOMPARE(w.save(path("keywords.png"), save_chart).text,
             ("Keyword chart saved to " + path("keywords.png")).toStdString());
    QVERIFY(read_file(path("keywords.png")).startsWith("\x89PNG"));
    w.save(path("keywords.svg"), save_chart);
    QVERIFY(read_file(path("keywords.svg")).contains("<svg"));
  }

  // Every file (20 tokens: the 11, cat 5, dog 4) against a reference corpus
  // of 8 (the 3, dog 5), worked out as above:
  //   cat 5 / 0: G² 3.365, log ratio 2.0; the 11 / 3: G² 0.371, log ratio
  //   0.553; dog 4 / 5: G² 2.854, log ratio -1.644.
  void keywords_against_a_reference_corpus() {
    Window w;
    search(w, two_folders());
    KeywordsTab& keywords = *w.tool.keywords;
    keywords.target_var->setCurrentIndex(static_cast<int>(KeywordsTab::Target::all_files));
    keywords.reference_var->setCurrentIndex(static_cast<int>(KeywordsTab::Reference::reference_corpus));
    QVERIFY(settled(keywords));
    // Choosing the reference corpus before one is loaded must give a notice in the heading and not
    // a comparison with nothing.
    QVERIFY(keywords.heading_var->text().startsWith("No reference corpus"));

    w.dialogs.open_many_answer = {write_file(path("reference/r1.txt"), "The the the dog dog dog dog dog")};
    w.tool.load_reference_corpus();
    // Loading and counting the reference may not have made the tab busy yet, so the first rows are
    // awaited before the tab is asked whether it has settled.
    QVERIFY(QTest::qWaitFor([&] { return keywords.view->model()->rowCount() > 0; }, kTimeoutMs));
    QVERIFY(settled(keywords));
    QCOMPARE(keywords.heading_var->text(), QString("Keywords of all files against reference corpus"));
    const QAbstractItemModel& model = *keywords.view->model();
    QCOMPARE(column_texts(model, 0), (QStringList{"cat", "the", "dog"}));
    // The rows are not in plain order of G²: the at 0.371 stands before dog at 2.854, because
    // words more frequent in the target come ahead of those more frequent in the reference.
    QCOMPARE(column_texts(model, column_of(model, "LOG-LIKELIHOOD")), (QStringList{"3.365", "0.371", "2.854"}));
    // Shares of 20 and 8 tokens: cat (5 / 20) / (0.5 / 8) = 4, so log2 gives 2.0; the (11 / 20) /
    // (3 / 8) = 1.467 gives 0.553; dog (4 / 20) / (5 / 8) = 0.32 gives -1.644.
    QCOMPARE(column_texts(model, column_of(model, "LOG RATIO")), (QStringList{"2.0", "0.553", "-1.644"}));
    QCOMPARE(QSettings().value("keywords/referenceFiles").toStringList(), QStringList{path("reference/r1.txt")});

    // Remembered: the next window counts it again by itself.
    Window next;
    search(next, two_folders());
    next.tool.keywords->target_var->setCurrentIndex(static_cast<int>(KeywordsTab::Target::all_files));
    next.tool.keywords->reference_var->setCurrentIndex(static_cast<int>(KeywordsTab::Reference::reference_corpus));
    QVERIFY(QTest::qWaitFor([&] { return next.tool.keywords->view->model()->rowCount() == 3; }, kTimeoutMs));
  }

  // collocates_test.cpp works these figures out (SciPy 1.10 there).
  void collocates_list_with_their_measures_and_open_their_lines() {
    Window w;
    search(w, nodes());
    emit w.tool.statistics->collocates_requested(QStringLiteral("X"));
    CollocatesTab& tab = *w.tool.collocates;
    QCOMPARE(w.tool.notebook->currentWidget(), &tab);
    tab.left_var->setValue(1);
    tab.right_var->setValue(1);
    tab.minimum_cooccurrence_var->setValue(1);
    tab.minimum_frequency_var->setValue(1);
    // No c stands directly beside an x, so a window of one token each side gives just a and b.
    // With a wider window c would be a third row, so two rows show that the new window is in use.
    QVERIFY(QTest::qWaitFor([&] { return !tab.busy() && tab.table().rows.size() == 2; }, kTimeoutMs));
    const QAbstractItemModel& model = *tab.view->model();
    // The windows hold 5 distinct tokens of 11, and the a shared by two x's counts once. The
    // figures for a agree with log2(4 * 11 / (4 * 5)) = 1.138, (4 - 20 / 11) / 2 = 1.091 and 14 +
    // log2(2 * 4 / (4 + 4)) = 14.0. For b the first is log2(1 * 11 / (1 * 5)), the same 1.138.
    QCOMPARE(row_texts(model, 0), (QStringList{"a", "4", "4", "1.138", "1.091", "14.0", "9.417"}));
    QCOMPARE(row_texts(model, 1), (QStringList{"b", "1", "1", "1.138", "0.545", "12.678", "1.698"}));
    QCOMPARE(tab.heading_var->text(), QString("Collocates of X, 1 tokens left and 1 right"));

    tab.open_row(1);  // b: only the second x of one.txt has it in its window
    QVERIFY(QTest::qWaitFor([&] { return w.tool.notebook->currentWidget() == w.tool.concordance; }, kTimeoutMs));
    const ConcordanceModel& lines = w.tool.concordance->model();
    QVERIFY(QTest::qWaitFor([&] { return !w.tool.concordance->order_pending(); }, kTimeoutMs));
    QCOMPARE(lines.rowCount(), 1);
    QCOMPARE(lines.index(0, ConcordanceModel::left_column).data().toString(), QString("x a "));
    QCOMPARE(lines.index(0, ConcordanceModel::right_column).data().toString(), QString(" b c a x"));
    // b is marked where it stands: one character at the right context's second.
    const QVariantList marks = lines.index(0, ConcordanceModel::right_column).data(ConcordanceModel::highlight_role).toList();
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks.front().toPoint(), QPoint(1, 1));
  }

  void a_dispersion_rows_menu_leads_to_its_labels_collocates() {
    Window w;
    search(w, nodes(), "A== \\ba\\b\nX== \\bx\\b\n");
    w.tool.notebook->setCurrentWidget(w.tool.dispersion);
    QTableView* table = w.tool.dispersion->table;
    const QRect second_row = table->visualRect(table->model()->index(1, 0));
    // Queued before the menu is asked for, because an open menu holds the emit below in its own
    // event loop. The timer fires inside that loop and picks the action from there.
    QTimer::singleShot(0, [] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      for (QAction* action : menu->actions()) {
        if (action->text() == "Collocates of X") action->trigger();
      }
      menu->close();
    });
    emit table->customContextMenuRequested(second_row.center());
    QCOMPARE(w.tool.notebook->currentWidget(), w.tool.collocates);
    QCOMPARE(w.tool.collocates->label_var->currentText(), QString("X"));
    QVERIFY(settled(*w.tool.collocates));
    // Nothing set the window in this test, so the heading shows the default of 5 tokens on each
    // side.
    QCOMPARE(w.tool.collocates->heading_var->text(), QString("Collocates of X, 5 tokens left and 5 right"));
  }

  // The property: the same tables and lines whether the search kept every
  // text, kept the first file only or kept none; beyond what may be kept
  // at once a row's lines are refused, and a changed file is named.
  void the_word_tabs_show_the_same_whatever_the_budget_keeps() {
    WordTables everything_kept;
    {
      Window w;
      search(w, nodes_in_folders());
      everything_kept = word_tables(w, true);
      // The sizes are checked before this result serves as the standard for the others. A run cut
      // short by a timeout would otherwise be compared with another one just as empty.
      QCOMPARE(everything_kept.keywords.size(), 4);
      QCOMPARE(everything_kept.clusters, (QList<QStringList>{{"a x", "3", "2 / 2"}}));
      QCOMPARE(everything_kept.collocate_lines.size(), 1);
      QCOMPARE(everything_kept.cluster_lines.size(), 3);
      QCOMPARE(everything_kept.type_lines.size(), 4);
    }
    {
      Window w;
      // The budget has to be set before the search, since what to keep is decided while the files
      // are searched.
      w.tool.set_kept_lines_budget(40);
      search(w, nodes_in_folders());
      const auto& files = w.tool.state().last_search().files();
      QVERIFY(files[0]->text != nullptr && files[1]->text == nullptr);
      QVERIFY(!files[0]->gathered->types && !files[1]->gathered->types);  // beyond 40 bytes too
      // The second file's text was let go, so its part of these tables and lines has to be read
      // from disk again, and must still come out the same.
      QCOMPARE(word_tables(w, true), everything_kept);

      // Both contents are 7 bytes long, so a check of the file's size alone would miss the change.
      write_file(path("kept/b/two.txt"), "c a x b");  // the same size, other bytes
      w.dialogs.messages.clear();
      // word_tables() left the tab on clusters, so going back to collocates makes it work the
      // table out anew and meet the changed file.
      w.tool.collocates->show_var->setCurrentIndex(static_cast<int>(CollocatesTab::Shown::collocates));
      QVERIFY(settled(*w.tool.collocates));
      QCOMPARE(w.tool.collocates->heading_var->text(), QString("two.txt has changed since the search; search again"));
      QCOMPARE(w.tool.collocates->view->model()->rowCount(), 0);
      // word_tables() left the minimum at 1; a different value is needed to set off a new
      // comparison.
      w.tool.keywords->minimum_var->setValue(2);  // b's words are counted again
      QVERIFY(settled(*w.tool.keywords));
      QCOMPARE(w.tool.keywords->heading_var->text(), QString("two.txt has changed since the search; search again"));
      w.tool.words->open_type("a");
      QVERIFY(QTest::qWaitFor([&] { return !w.dialogs.messages.empty(); }, kTimeoutMs));
      QCOMPARE(w.dialogs.messages.back().text, std::string("two.txt has changed since the search; search again"));
      write_file(path("kept/b/two.txt"), "c a x a");
    }
    {
      Window w;
      w.tool.set_kept_lines_budget(0);
      search(w, nodes_in_folders());
      QVERIFY(w.tool.state().last_search().files()[0]->text == nullptr);
      // With nothing kept, the tables can still be made one file at a time, but a row's lines are
      // refused. So lines are not asked for here, and the five tables are compared one by one.
      WordTables tables = word_tables(w, false);
      QCOMPARE(tables.words, everything_kept.words);
      QCOMPARE(tables.keywords, everything_kept.keywords);
      QCOMPARE(tables.collocates, everything_kept.collocates);
      QCOMPARE(tables.forms, everything_kept.forms);
      QCOMPARE(tables.clusters, everything_kept.clusters);
      for (const auto& open : std::vector<std::function<void()>>{[&] { w.tool.collocates->open_row(0); },
                                                                 [&] { w.tool.words->open_type("a"); }}) {
        w.dialogs.messages.clear();
        open();
        // Read with no wait: the refusal comes within the call, and exactly once. The two texts
        // are only 20 bytes together, so the 1 MB in the message is a size rounded up.
        QCOMPARE(w.dialogs.messages.size(), std::size_t{1});
        QCOMPARE(w.dialogs.messages[0].text, std::string("The lines of this row over every file need 1 MB of text, "
                                                         "more than the 0 MB that may be kept at once. Search fewer "
                                                         "files to see them."));
      }
    }
  }

  void forms_and_clusters_of_a_label_open_the_lines_that_give_them() {
    Window w;
    search(w, nodes());
    CollocatesTab& tab = *w.tool.collocates;
    tab.show_var->setCurrentIndex(static_cast<int>(CollocatesTab::Shown::forms));
    QVERIFY(QTest::qWaitFor([&] { return !tab.busy() && !tab.table().rows.empty(); }, kTimeoutMs));
    QCOMPARE(row_texts(*tab.view->model(), 0).mid(0, 4), (QStringList{"X", "x", "4", "2 / 2"}));
    // Forms are counted from the matches themselves, so a window of neighbouring tokens has no
    // bearing on them and its control is switched off.
    QVERIFY(!tab.left_var->isEnabled());

    tab.show_var->setCurrentIndex(static_cast<int>(CollocatesTab::Shown::clusters));
    tab.cluster_left_var->setValue(1);
    // One x has no token before it; the other three stand after an a.
    QVERIFY(QTest::qWaitFor([&] { return !tab.busy() && tab.heading_var->text().contains("1 tokens left"); },
                            kTimeoutMs));
    // The x that opens one.txt cannot fill a cluster of one token to the left and is not counted,
    // which leaves 3 of the 4 x's, spread over both files.
    QCOMPARE(row_texts(*tab.view->model(), 0), (QStringList{"a x", "3", "2 / 2"}));
    tab.open_row(0);
    QVERIFY(QTest::qWaitFor([&] { return w.tool.notebook->currentWidget() == w.tool.concordance; }, kTimeoutMs));
    QCOMPARE(column_texts(w.tool.concordance->model(), ConcordanceModel::file_column),
             (QStringList{"one.txt", "one.txt", "two.txt"}));

    const auto save = [&] { emit tab.save_requested(); };
    QCOMPARE(w.save(path("clusters.csv"), save).text, ("Table saved to " + path("clusters.csv")).toStdString());
    // The literal is split after the byte order mark because C is a hexadecimal digit: joined, the
    // last escape would run on into CLUSTER. The whole file is compared, so an extra line or
    // column would fail too.
    QCOMPARE(read_file(path("clusters.csv")), QByteArray("\xEF\xBB\xBF" "CLUSTER,FREQUENCY,RANGE\na x,3,2 / 2\n"));
    w.save(path("clusters.txt"), save);
    QCOMPARE(read_file(path("clusters.txt")), QByteArray("\xEF\xBB\xBF" "CLUSTER\tFREQUENCY\tRANGE\na x\t3\t2 / 2\n"));
    w.save(path("clusters.xlsx"), save);
    QVERIFY(read_file(path("clusters.xlsx")).startsWith("PK"));
  }
};

// Supplies a main() with a QApplication, which the widgets need, and runs the private slots as
// tests. The moc file is included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(WordTabsTest)
#include "test_word_tabs.moc"
