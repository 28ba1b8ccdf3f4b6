// The Dispersion and Compare tabs, the dispersion plot and the file view in
// the real window: real files in a temporary folder, the real search, the
// dialogs answered through FakeDialogs.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "core/model/concordance.h"
#include "fake_dialogs.h"
#include "tests/ui/window_fixture.h"
#include "ui/compare_tab.h"
#include "ui/concordance_model.h"
#include "ui/concordance_tab.h"
#include "ui/dispersion_tab.h"
#include "ui/file_text_view.h"
#include "ui/linguistic_query_tool.h"
#include "ui/report_table_model.h"

using namespace quorvel;

namespace {

// Runs the real window over five small files whose counts are known by hand, then compares tables,
// plots, charts and saved files with values worked out on paper. A test usually builds a Window,
// calls prepare to load patterns and corpus and to search, then works the tabs through signals,
// clicks and tool calls. The temporary folder and its files are shared by all tests, while the
// settings are cleared before each. Work that may end after its call returns is awaited by
// polling, with kTimeoutMs as the limit.
constexpr int kTimeoutMs = testing::kSaveTimeoutMs;  // a hang detector, not a speed check
using testing::read_file;

// Adds to the shared fixture what these tests repeat: a search that waits for its end, a save that
// waits for its message, and the latest message.
struct Window : testing::WindowFixture {
  bool search() { return search_and_wait(); }
  // Answers the Save dialog with path and waits for the box.
  UserMessage save(const QString& path, const std::function<void()>& command) {
    dialogs.save_answer = path;
    // Earlier messages stay in the list, so a new one is known by the count going up. This holds
    // whether the box comes during command or later.
    const std::size_t before = dialogs.messages.size();
    command();
    [[maybe_unused]] bool shown = QTest::qWaitFor([&] { return dialogs.messages.size() > before; }, kTimeoutMs);
    return dialogs.messages.back();
  }
  // With no message yet this gives a default one, so a comparison fails cleanly instead of reading
  // the back of an empty list.
  UserMessage last_message() const { return dialogs.messages.empty() ? UserMessage{} : dialogs.messages.back(); }
};

// Makes the parent folders first, since the corpus names carry a folder (learners/l1.txt) that the
// Compare tab later groups by. The file is closed when the function returns, so its content is on
// hand for the window to read.
QString write_file(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  file.write(content);
  return path;
}

// Reads the display text through the model, so rounding and the current sort are part of what is
// compared. An empty cell gives an empty string.
QStringList row_texts(const QAbstractItemModel& model, int row) {
  QStringList texts;
  for (int column = 0; column < model.columnCount(); ++column) texts << model.index(row, column).data().toString();
  return texts;
}

// Used on the first column to read off the order of the rows after a sort.
QStringList column_texts(const QAbstractItemModel& model, int column) {
  QStringList texts;
  for (int row = 0; row < model.rowCount(); ++row) texts << model.index(row, column).data().toString();
  return texts;
}

// NEG sits in the learners' files, Q spreads evenly, NONE never matches.
const QByteArray kPatterns = "NEG== \\bnot\\b\nQ== \\?\nNONE== zzzz\n";

}  // namespace

// The private slots are the tests; Qt Test runs initTestCase once before them and init before each
// one.
class AnalysisViewsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // The order matters: the plot's strips follow it, so strip 2 is l3.txt, and mid(0, 2) leaves
  // l1.txt and l2.txt.
  QStringList corpus_;

  QString path(const QString& name) const { return dir_.filePath(name); }

  // Three learners' files and two natives' files, in folders of those names.
  // Words: 10 each. NEG: 3, 2, 4 in the learners' files, 0 in the natives'.
  void prepare(Window& w) {
    // The search needs both patterns and corpus, so it comes last. A failing QVERIFY marks the
    // test as failed but returns only from prepare, not from its caller.
    w.load_patterns(write_file(path("patterns.txt"), kPatterns));
    w.load_corpus(corpus_);
    QVERIFY(w.search());
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("test_analysis_views"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // Must come before the first Window, so that what it stores lands in the temporary folder and
    // not in the user's settings.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.filePath(QStringLiteral("settings")));
    // The question mark stands alone and counts as a word: without it l1.txt would have nine. The
    // expected rates rest on this, as 9 matches in 50 words give 180.0 per 1,000.
    corpus_ = {
        write_file(path("learners/l1.txt"), "I do not know not why not ? one two"),
        write_file(path("learners/l2.txt"), "we can not say not much ? a b c"),
        write_file(path("learners/l3.txt"), "not this not that not here not there ? x"),
        write_file(path("natives/n1.txt"), "we know why and we say so ? a b"),
        write_file(path("natives/n2.txt"), "this and that here and there ? x y z"),
    };
  }
  // A window stores settings, such as the metadata file's path, that a later one reads back;
  // clearing them keeps the tests independent of each other.
  void init() { QSettings().clear(); }

  void the_window_has_dispersion_and_compare_tabs() {
    Window w;
    QCOMPARE(w.tool.notebook->count(), 8);
    QCOMPARE(w.tool.notebook->tabText(7), QString("Precision"));
    QCOMPARE(w.tool.notebook->tabText(2), QString("Dispersion"));
    QCOMPARE(w.tool.notebook->tabText(3), QString("Compare"));
    // Nothing searched: both tables refuse to save before any dialog.
    emit w.tool.dispersion->save_table_requested();
    emit w.tool.compare->save_table_requested();
    // FakeDialogs records a request for each file dialog, so none here means that both refusals
    // came first. No wait is needed, as the messages are there when the signals return.
    QCOMPARE(w.dialogs.requests.size(), 0u);
    QCOMPARE(w.dialogs.messages.size(), 2u);
    for (const UserMessage& message : w.dialogs.messages) QCOMPARE(message.text, std::string("No results to save."));
  }

  // A heading's click: numbers by value, texts by the collation ignoring
  // case, a leading number first ("10 / 12" after "9 / 12"), empty cells
  // last in both directions.
  void report_table_sorts_by_value_and_collation_with_empty_cells_last() {
    ReportTableModel model;
    ReportTable table{{"TEXT", "NUMBER", "RANGE"}, {}};
    // An empty text becomes a cell without a value, not an empty string, and a missing number
    // passes through rounded_cell. Those are the cells that must sort last.
    const auto row = [](const char* text, std::optional<double> number, const char* range) {
      return std::vector<ReportCell>{*text ? ReportCell(std::string(text)) : ReportCell(std::monostate{}),
                                     rounded_cell(number, 3), std::string(range)};
    };
    table.rows = {row("zebra", 10, "10 / 12"), row("", 9, "9 / 12"), row("apple", std::nullopt, "0 / 12"),
                  row("Äpfel", 100, "12 / 12")};
    model.show_table(table);
    struct Case {
      int column;
      Qt::SortOrder order;
      QStringList first_column;
    };
    // In column 2 plain text order would put "10 / 12" before "9 / 12"; by leading number the
    // ranges run 0, 9, 10, 12. "Äpfel" comes before "apple" because Ä collates with a, and f
    // precedes p. Column -1 restores the table's own order, and stands last so that there is an
    // earlier sort to undo.
    const Case cases[] = {
        {0, Qt::AscendingOrder, {"Äpfel", "apple", "zebra", ""}},
        {0, Qt::DescendingOrder, {"zebra", "apple", "Äpfel", ""}},
        {1, Qt::AscendingOrder, {"", "zebra", "Äpfel", "apple"}},
        {1, Qt::DescendingOrder, {"Äpfel", "zebra", "", "apple"}},
        {2, Qt::AscendingOrder, {"apple", "", "zebra", "Äpfel"}},
        {-1, Qt::AscendingOrder, {"zebra", "", "apple", "Äpfel"}},
    };
    // One model goes through all the cases, so each sort must give its order whatever the one
    // before left.
    for (const Case& c : cases) {
      model.sort(c.column, c.order);
      QCOMPARE(column_texts(model, 0), c.first_column);
    }
  }

  void dispersion_table_follows_the_search_sorts_and_copies() {
    Window w;
    prepare(w);
    const ReportTableModel& model = w.tool.dispersion->table->report_model();
    QCOMPARE(model.rowCount(), 3);
    // NEG: 9 of 50 words, in 3 of 5 files of 10 words each: DP = ½(3·|c/9 − 0.2| + 2·0.2) with
    // c = 3, 2, 4: ½(0.1333 + 0.0222 + 0.2444 + 0.4) = 0.4; DPnorm = 0.4 / 0.8 = 0.5.
    QCOMPARE(row_texts(model, 0), QStringList({"NEG", "9", "180.0", "3 / 5", "0.4", "0.5"}));
    // One question mark in each of five equal files is a perfectly even spread: every share equals
    // its expected 0.2, so DP is 0.
    QCOMPARE(row_texts(model, 1), QStringList({"Q", "5", "100.0", "5 / 5", "0.0", "0.0"}));
    // Without matches a file has no share of them, so both DP cells stay empty rather than showing
    // 0, which would read as even.
    QCOMPARE(row_texts(model, 2), QStringList({"NONE", "0", "0.0", "0 / 5", "", ""}));

    // DP descending: NEG, Q, and the empty cell last either way.
    QTableView* view = w.tool.dispersion->table;
    view->sortByColumn(4, Qt::DescendingOrder);
    QCOMPARE(column_texts(model, 0), QStringList({"NEG", "Q", "NONE"}));
    view->sortByColumn(4, Qt::AscendingOrder);
    QCOMPARE(column_texts(model, 0), QStringList({"Q", "NEG", "NONE"}));
    // Labels by the collation, ignoring case.
    view->sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(column_texts(model, 0), QStringList({"NEG", "NONE", "Q"}));
    // Range by the count of files, not by its text.
    view->sortByColumn(3, Qt::DescendingOrder);
    QCOMPARE(column_texts(model, 0), QStringList({"Q", "NEG", "NONE"}));

    view->setFocus();
    // After the sort by range the rows are Q, NEG, NONE, so row 1 is NEG. The copy puts the
    // headings above the selected row.
    view->selectRow(1);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             QString("PATTERN\tTOTAL\tPER 1,000 WORDS\tRANGE\tDP\tDPNORM\nNEG\t9\t180.0\t3 / 5\t0.4\t0.5\n"));
  }

  void dispersion_table_saves_in_the_three_forms_and_says_why_not() {
    Window w;
    prepare(w);
    const auto save = [&] { emit w.tool.dispersion->save_table_requested(); };
    const UserMessage csv = w.save(path("dispersion.csv"), save);
    QCOMPARE(csv.text, ("Dispersion table saved to " + path("dispersion.csv")).toStdString());
    QCOMPARE(w.dialogs.requests.back().filter,
             QString("CSV (UTF-8) (*.csv);;Text (Tab-separated) (*.txt);;Excel workbook (*.xlsx)"));
    // The file starts with the UTF-8 byte order mark. Only the heading with a comma in it is
    // quoted, and the empty DP cells of NONE leave two bare commas at the end.
    QCOMPARE(read_file(path("dispersion.csv")),
             QByteArray("\xEF\xBB\xBFPATTERN,TOTAL,\"PER 1,000 WORDS\",RANGE,DP,DPNORM\n"
                        "NEG,9,180.0,3 / 5,0.4,0.5\nQ,5,100.0,5 / 5,0.0,0.0\nNONE,0,0.0,0 / 5,,\n"));
    // No filter answer is set in this test, so FakeDialogs returns the first filter, CSV, each
    // time. The tabs found in this file show that the path's suffix decides the form.
    const UserMessage text = w.save(path("dispersion.txt"), save);
    QVERIFY(read_file(path("dispersion.txt")).contains("NEG\t9\t180.0\t3 / 5\t0.4\t0.5"));
    QCOMPARE(text.kind, UserMessage::Kind::information);
    const UserMessage workbook = w.save(path("dispersion.xlsx"), save);
    QCOMPARE(workbook.text, ("Dispersion table saved to " + path("dispersion.xlsx")).toStdString());
    // A workbook is a zip archive, which begins with these two letters.
    QVERIFY(read_file(path("dispersion.xlsx")).startsWith("PK"));

    // The folder does not exist, so the file cannot be created. Only the start of the message is
    // checked, as the reason after it can differ between systems.
    const UserMessage failed = w.save(path("no-such-folder/dispersion.csv"), save);
    QCOMPARE(failed.kind, UserMessage::Kind::error);
    QVERIFY2(failed.text.starts_with("Failed to save dispersion table: "), failed.text.c_str());
  }

  void a_click_on_a_tick_opens_that_line_of_the_concordance() {
    Window w;
    prepare(w);
    w.tool.plot_dispersion(QStringLiteral("NEG"));
    QCOMPARE(w.tool.notebook->currentWidget(), w.tool.dispersion);
    DispersionPlot* plot = w.tool.dispersion->plot;
    QCOMPARE(plot->plot().strips.size(), 5u);
    QCOMPARE(plot->plot().strips[2].file_name, std::string("l3.txt"));
    QCOMPARE(plot->plot().strips[2].count, 4u);
    QCOMPARE(plot->plot().strips[2].per_thousand_words, std::string("400.0"));
    QTest::qWait(50);  // laid out

    // The last tick of l3.txt ("not there", the 4th match): from the right
    // end of its strip leftwards to the first tick.
    QPoint at;
    DispersionPlot::Hit hit;
    // The height of strip 2's middle: 30 above the strips, two strips of 24, then half of one,
    // which makes 90. A change to the plot's layout must be followed here.
    const int y = plot->height() > 0 ? 30 + 2 * 24 + 12 : 0;
    // A miss leaves hit.strip negative, so the scan stops at the first tick met from the right. It
    // keeps that point in at for the clicks below.
    for (int x = plot->width() - 200; x > 180 && hit.strip < 0; --x) {
      hit = plot->hit_at({x, y});
      at = {x, y};
    }
    QCOMPARE(hit.strip, 2);
    QCOMPARE(hit.line, 3u);
    QTest::mouseClick(plot, Qt::LeftButton, {}, at);
    QCOMPARE(w.tool.notebook->currentWidget(), w.tool.concordance);
    const ConcordanceModel& concordance = w.tool.concordance->model();
    QCOMPARE(concordance.cell().file_name(), std::string("l3.txt"));
    // line_index turns the table's row into the line's place in the search's order, which is what
    // can be compared once the table is sorted.
    QCOMPARE(concordance.line_index(w.tool.concordance->conc_tree->currentIndex().row()), 3u);
    // A sorted concordance selects the same line where the sort put it.
    w.tool.concordance->conc_sort_var->setCurrentIndex(3);  // Node
    // The sort ends after the call returns; until then a row could still stand for a line of the
    // old order.
    QVERIFY(QTest::qWaitFor([&] { return !w.tool.concordance->order_pending(); }, kTimeoutMs));
    QTest::mouseClick(plot, Qt::LeftButton, {}, at);
    QVERIFY(QTest::qWaitFor([&] { return !w.tool.concordance->order_pending(); }, kTimeoutMs));
    QCOMPARE(concordance.line_index(w.tool.concordance->conc_tree->currentIndex().row()), 3u);
  }

  void a_plot_follows_the_next_search() {
    Window w;
    prepare(w);
    w.tool.plot_dispersion(QStringLiteral("NEG"));
    QCOMPARE(w.tool.dispersion->plot->plot().strips.size(), 5u);
    w.load_corpus(corpus_.mid(0, 2));
    QVERIFY(w.search());
    QCOMPARE(w.tool.dispersion->plot->plot().label, std::string("NEG"));
    QCOMPARE(w.tool.dispersion->plot->plot().strips.size(), 2u);
    // Only l1.txt and l2.txt remain: 3 + 2 = 5 matches in 20 words give 250.0. The shares are 0.6
    // and 0.4 against 0.5 each, so DP = ½(0.1 + 0.1) = 0.1 and DPnorm = 0.1 / 0.5 = 0.2.
    QCOMPARE(row_texts(w.tool.dispersion->table->report_model(), 0),
             QStringList({"NEG", "5", "250.0", "2 / 2", "0.1", "0.2"}));
  }

  void plot_and_chart_save_as_png_and_svg() {
    Window w;
    prepare(w);
    const auto save_plot = [&] { emit w.tool.dispersion->save_plot_requested(); };
    // No label plotted yet: nothing to save, no dialog.
    const std::size_t requests = w.dialogs.requests.size();
    // Called directly and not through w.save, since no Save dialog should be asked; the unchanged
    // count of requests proves it.
    save_plot();
    QCOMPARE(w.last_message().text, std::string("No plot to save. Plot a label first."));
    QCOMPARE(w.dialogs.requests.size(), requests);

    w.tool.plot_dispersion(QStringLiteral("NEG"));
    QCOMPARE(w.save(path("plot.png"), save_plot).text, ("Plot saved to " + path("plot.png")).toStdString());
    QCOMPARE(w.dialogs.requests.back().filter, QString("PNG image (*.png);;SVG image (*.svg)"));
    QVERIFY(read_file(path("plot.png")).startsWith("\x89PNG"));
    QCOMPARE(w.save(path("plot.svg"), save_plot).text, ("Plot saved to " + path("plot.svg")).toStdString());
    const QByteArray svg = read_file(path("plot.svg"));
    QVERIFY(svg.contains("<svg"));
    // The SVG keeps file names as text, so the strip's label can be searched for.
    QVERIFY(svg.contains("l3.txt"));
    const UserMessage failed = w.save(path("missing/plot.png"), save_plot);
    QVERIFY2(failed.text.starts_with("Failed to save plot: "), failed.text.c_str());

    // Unlike the plot, the chart needs no label chosen first: the search alone fills it with the
    // default groups.
    const auto save_chart = [&] { emit w.tool.compare->save_chart_requested(); };
    QCOMPARE(w.save(path("chart.svg"), save_chart).text, ("Chart saved to " + path("chart.svg")).toStdString());
    QVERIFY(read_file(path("chart.svg")).contains("learners"));
  }

  void a_concordance_line_shows_its_file_with_every_match() {
    Window w;
    prepare(w);
    w.tool.open_concordance("l1.txt", "NEG", 2);
    QCOMPARE(w.tool.concordance->conc_tree->model()->rowCount(), 3);
    // A double click needs a point, so the cell's rectangle is asked for in the viewport's
    // coordinates, the same ones the click is sent in.
    QTest::mouseDClick(w.tool.concordance->conc_tree->viewport(), Qt::LeftButton, {},
                       w.tool.concordance->conc_tree->visualRect(w.tool.concordance->conc_tree->model()->index(2, 2)).center());
    QVERIFY(w.tool.file_view != nullptr);
    QVERIFY(w.tool.file_view->isVisible());
    FileTextView* view = w.tool.file_view->view;
    QCOMPARE(view->match_count(), 3u);
    QCOMPARE(view->current_match(), 2u);  // "not why not": the third "not" in the text
    QCOMPARE(w.tool.file_view->caption->text(), QString("l1.txt · NEG: match 3 of 3"));
    QTest::mouseClick(w.tool.file_view->next_button, Qt::LeftButton);
    // Next on the last match wraps round to the first.
    QCOMPARE(view->current_match(), 0u);
    QCOMPARE(w.tool.file_view->caption->text(), QString("l1.txt · NEG: match 1 of 3"));

    // A label's lines over all files: l1's 3, l2's 2, then l3's 4; the 7th
    // line is l3's second match.
    w.tool.open_label_concordance("NEG");
    QCOMPARE(w.tool.concordance->model().rowCount(), 9);
    w.tool.show_line_in_file(6);
    QCOMPARE(w.tool.file_view->caption->text(), QString("l3.txt · NEG: match 2 of 4"));
  }

  void compare_groups_by_folder_and_marks_significant_rows() {
    Window w;
    prepare(w);
    CompareTab* tab = w.tool.compare;
    // Without metadata the files are grouped by folder, and the first two groups are chosen as A
    // and B.
    QCOMPARE(tab->group_by_var->currentText(), QString("Folder"));
    QCOMPARE(tab->group_a_var->currentText(), QString("learners (3 files)"));
    QCOMPARE(tab->group_b_var->currentText(), QString("natives (2 files)"));
    QCOMPARE(tab->group_b_var->itemText(tab->group_b_var->count() - 1), QString("all other files"));
    const ReportTableModel& model = tab->view->report_model();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("COUNT (A: learners)"));
    // NEG: 9 of 30 words against 0 of 20: G² = 2·9·ln(9/5.4) = 9.194919...,
    // p = erfc(√(G²/2)) = 0.0024271..., two labels compared (of three: one
    // matches nowhere): 0.0048542...
    const QStringList neg = row_texts(model, 0);
    // 9 matches in the learners' 30 words are 300.0 per 1,000.
    QCOMPARE(neg.mid(0, 3), QStringList({"NEG", "9", "300.0"}));
    QCOMPARE(neg.mid(9, 3), QStringList({"9.195", "0.002427", "0.004854"}));
    // A mark per test. The rates are 300, 200, 400 against 0, 0: Welch's t
    // = 300 / (100/√3) on 2 df, p = 1 − t/√(t² + 2) = 0.0351 (the only
    // label with a Welch p); Mann-Whitney U = 6, p = erfc(2.5/σ/√2) with σ²
    // = 6/12·(6 − 6/20): 0.1386, no mark.
    QCOMPARE(model.headerData(model.columnCount() - 3, Qt::Horizontal, Qt::DisplayRole).toString(),
             QString("SIGNIFICANT (LOG-LIKELIHOOD)"));
    QCOMPARE(neg.mid(neg.size() - 3), QStringList({"*", "*", ""}));
    QVERIFY(model.index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    // Q has 3 matches in 30 words against 2 in 20, the same rate of 100, so no test can mark it
    // and its row is not bold.
    QVERIFY(!model.index(1, 0).data(Qt::FontRole).value<QFont>().bold());
    QCOMPARE(row_texts(model, 1).mid(neg.size() - 3), QStringList({"", "", ""}));

    // The chart shows every label until some are selected.
    QCOMPARE(tab->chart->chart().bars.size(), 3u);
    tab->view->selectRow(0);
    // Selecting a row narrows the chart at once, with no new search.
    QCOMPARE(tab->chart->chart().bars.size(), 1u);
    QCOMPARE(tab->chart->chart().bars[0].label, std::string("NEG"));
    QCOMPARE(*tab->chart->chart().bars[0].rate_a, 300.0);

    const UserMessage saved = w.save(path("compare.txt"), [&] { emit tab->save_table_requested(); });
    QCOMPARE(saved.text, ("Comparison saved to " + path("compare.txt")).toStdString());
    QVERIFY(read_file(path("compare.txt")).contains("NEG\t9\t300.0"));
  }

  void compare_per_million_each_files_rate_and_corrected_counts() {
    Window w;
    prepare(w);
    CompareTab* tab = w.tool.compare;
    const ReportTableModel& model = tab->view->report_model();
    tab->rates_var->setCurrentIndex(1);
    QCOMPARE(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
             QString("PER MILLION WORDS (A: learners)"));
    // The count stays 9 and only the rate is rescaled: 9 / 30 of a million is 300000.0. The
    // chart's bars use the same base as the table.
    QCOMPARE(row_texts(model, 0).mid(0, 3), QStringList({"NEG", "9", "300000.0"}));
    QCOMPARE(*tab->chart->chart().bars[0].rate_a, 300000.0);

    // Each file's rate: the learners' 300, 200 and 400 per 1,000 (here per
    // million); sorted 200 300 400, the quartiles lie at positions 0.5, 1,
    // 1.5.
    tab->chart_kind_var->setCurrentIndex(1);
    QVERIFY(tab->axis_var->isEnabled());
    const ChartData& chart = tab->chart->chart();
    QCOMPARE(chart.kind, ChartKind::file_rates);
    QCOMPARE(chart.files.size(), chart.bars.size());
    const GroupRates& learners = chart.files[0].group_a;
    QCOMPARE(learners.files.size(), 3u);
    // The files keep the corpus order, not the order of their rates: files[1] is l2.txt, with 2
    // matches in 10 words.
    QCOMPARE(learners.files[1].rate, 200000.0);
    // Position 0.5 lies halfway between 200000 and 300000, hence 250000; the upper quartile is
    // found likewise between 300000 and 400000.
    QCOMPARE(learners.spread->lower, 250000.0);
    QCOMPARE(learners.spread->median, 300000.0);
    QCOMPARE(learners.spread->upper, 350000.0);
    QCOMPARE(chart.files[0].group_b.spread->median, 0.0);
    tab->axis_var->setCurrentIndex(1);
    QCOMPARE(tab->chart->chart().axis, ChartAxis::logarithmic);
    // Saves as the bars do.
    const UserMessage saved = w.save(path("files.svg"), [&] { emit tab->save_chart_requested(); });
    QVERIFY2(saved.kind != UserMessage::Kind::error, saved.text.c_str());
    QVERIFY(read_file(path("files.svg")).contains("<svg"));

    // Judged NEG: 3 correct of 4 judged; learners' 9 matches become 6.75
    // (Wilson 0.30064 .. 0.95441 of 9: 2.706 .. 8.59), the natives' 0 stay 0.
    PrecisionRow judged{"NEG", "", 9, {}};
    judged.tally.correct = 3;
    judged.tally.wrong = 1;
    // Hands the tab a judged row directly, in place of judging lines in the window.
    tab->set_precision({judged});
    QCOMPARE(model.headerData(model.columnCount() - 6, Qt::Horizontal, Qt::DisplayRole).toString(),
             QString("CORRECTED COUNT (A: learners) (ESTIMATE)"));
    const QStringList neg = row_texts(model, 0);
    // Three columns for each group: the corrected count, then its lower and upper bound.
    QCOMPARE(neg.mid(neg.size() - 6), QStringList({"6.75", "2.706", "8.59", "0.0", "0.0", "0.0"}));
    // Q was not judged, so its cells are empty rather than repeating the raw count.
    QCOMPARE(row_texts(model, 1).mid(neg.size() - 6), QStringList({"", "", "", "", "", ""}));
    tab->set_precision({});
    // Without judgements the six corrected columns go away again.
    QCOMPARE(model.columnCount(), 20);
  }

  void compare_rows_offer_sampling_a_group() {
    Window w;
    prepare(w);
    CompareTab* tab = w.tool.compare;
    QSignalSpy spy(tab, &CompareTab::sample_requested);
    QMenu menu;
    // The menu is filled but not shown, as a shown one would wait for a user. Row 0 is NEG.
    tab->add_sample_actions(menu, 0);
    const QList<QAction*> actions = menu.actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), QString("Sample lines of NEG in learners\u2026"));
    QCOMPARE(actions[1]->text(), QString("Sample lines of NEG in natives\u2026"));
    actions[1]->trigger();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy[0][0].toString(), QString("NEG"));
    // Group B is passed on as the names of its files, so the receiver needs no knowledge of the
    // grouping.
    QCOMPARE(spy[0][1].toStringList(), QStringList({"n1.txt", "n2.txt"}));
  }

  void metadata_groups_the_files_and_bad_metadata_keeps_the_old() {
    Window w;
    prepare(w);
    // l3.txt has no row; ghost.txt is not selected.
    const QString good = write_file(path("meta.csv"),
                                    "file,level,decade\nl1.txt,B1,1990s\nl2.txt,C1,1990s\nn1.txt,native,2000s\n"
                                    "n2.txt,native,2000s\nghost.txt,B1,1990s\n");
    w.dialogs.open_answer = good;
    w.tool.load_metadata_file();
    // The count is of the file's rows, so ghost.txt is in it although it is not selected.
    QCOMPARE(w.last_message().text, std::string("Loaded metadata for 5 files (2 attributes: level, decade)."));
    CompareTab* tab = w.tool.compare;
    QCOMPARE(tab->group_by_var->count(), 2);
    QCOMPARE(tab->group_by_var->currentText(), QString("level"));
    // Two rows say B1, l1.txt and ghost.txt, but only the selected file counts towards the group.
    QCOMPARE(tab->group_a_var->currentText(), QString("B1 (1 file)"));
    QCOMPARE(tab->notices_var->text(),
             QString("1 row of the metadata file names a file that is not selected; it is ignored.\n"
                     "1 selected file has no row in the metadata file and belongs to no group: l3.txt"));
    tab->group_by_var->setCurrentIndex(1);  // decade
    QCOMPARE(tab->group_a_var->currentText(), QString("1990s (2 files)"));
    QCOMPARE(tab->group_b_var->currentText(), QString("2000s (2 files)"));
    // The 1990s group holds l1.txt and l2.txt, so NEG has 3 + 2 = 5 matches.
    QCOMPARE(row_texts(tab->view->report_model(), 0).mid(0, 2), QStringList({"NEG", "5"}));
    QCOMPARE(QSettings().value("groups/metadataFile").toString(), good);

    // A repeated row: the box names the line, and the groups stay.
    const QString bad = write_file(path("bad.csv"), "file,level\nl1.txt,B1\nl1.txt,C1\n");
    w.dialogs.open_answer = bad;
    w.tool.load_metadata_file();
    QCOMPARE(w.last_message().kind, UserMessage::Kind::error);
    QVERIFY2(w.last_message().text.starts_with("Failed to load metadata file: Line 3"), w.last_message().text.c_str());
    QCOMPARE(tab->group_by_var->currentText(), QString("decade"));
    // The remembered path changes only after a load that succeeds, so the next window does not
    // start from the bad file.
    QCOMPARE(QSettings().value("groups/metadataFile").toString(), good);

    // A new window finds the metadata again.
    {
      // The first window is still open, so the new one can learn of the metadata only from the
      // stored settings.
      Window again;
      QCOMPARE(again.tool.compare->group_by_var->itemText(0), QString("level"));
    }

    // A selection the metadata names nothing of: the metadata goes.
    w.load_corpus({write_file(path("other/z.txt"), "not at all")});
    // Choosing other files is enough to drop the metadata; no search is run. The grouping falls
    // back to folders, and the stored path is removed so that a later window does not load it
    // again.
    QCOMPARE(tab->group_by_var->currentText(), QString("Folder"));
    QVERIFY(tab->notices_var->text().startsWith("The metadata file names none of the selected corpus files"));
    QVERIFY(!QSettings().contains("groups/metadataFile"));
  }
};

// Makes the application object and runs the tests. The moc file has to be included here because
// the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(AnalysisViewsTest)
#include "test_analysis_views.moc"
