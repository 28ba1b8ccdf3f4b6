// Not a test: renders the Dispersion and Compare tabs, a plot, the
// concordance a tick opens and the file view after a real search over the
// given corpus files into PNGs, for looking at them by eye (e.g. under
// xvfb-run). The metadata file, if given, groups the files.
//   ui_analysis_snapshot OUT_DIR [--metadata FILE] CORPUS_FILE...
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QPainter>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "export/report_export.h"
#include "fake_dialogs.h"
#include "ui/picture_export.h"
#include "ui/compare_tab.h"
#include "ui/concordance_model.h"
#include "ui/concordance_tab.h"
#include "ui/dispersion_tab.h"
#include "ui/file_text_view.h"
#include "ui/linguistic_query_tool.h"

namespace {

// The 300 ms run the event loop, so that pending layout and painting are done before the grab.
// grab() renders this widget alone, not the windows over it, and the ending of name picks the
// image format.
void save(QWidget& widget, const QDir& out, const QString& name) {
  QTest::qWait(300);
  if (!widget.grab().save(out.filePath(name))) qFatal("cannot save %s", qPrintable(name));
}

}  // namespace

// Each picture builds on the state the steps before it left: the search fills the tables, the plot
// takes the click, and the click opens the concordance whose line the file view shows. A wait that
// runs out ends the program.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.size() < 2) qFatal("usage: ui_analysis_snapshot OUT_DIR [--metadata FILE] CORPUS_FILE...");
  QDir out(args.takeFirst());
  out.mkpath(".");
  QString metadata;
  // The option counts only with its value and at least one corpus file after it, hence more than
  // two entries.
  if (args.first() == "--metadata" && args.size() > 2) {
    args.removeFirst();
    metadata = args.takeFirst();
  }
  QCoreApplication::setOrganizationName("QuorvelSnapshot");
  QSettings::setDefaultFormat(QSettings::IniFormat);
  // Must come before the tool is built: a QSettings made without arguments then uses an INI file
  // under OUT_DIR instead of the user's own settings.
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
  // NEGATION and LORD are plotted by name below. n't has no \b in front, because in "don't" a
  // letter precedes the n and there is no word boundary there.
  patterns.write("NEGATION== \\bnot\\b; n't\\b; \\bnever\\b\n"
                 "HEDGE== \\bperhaps\\b; \\bmaybe\\b; \\bprobably\\b; \\bpossibly\\b\n"
                 "MODAL== \\b(must|shall|should|ought)\\b\n"
                 "QUESTION== \\?\n"
                 "FIRST_PERSON== \\b(I|me|my|we|us|our)\\b\n"
                 "LORD== \\bLORD\\b\n");
  // Flushes what QFile still buffers, so that the tool reads the whole file.
  patterns.close();
  dialogs.open_answer = patterns.fileName();
  tool.load_pattern_file();
  if (!QTest::qWaitFor([&] { return !tool.pattern_load_running(); }, 30000)) qFatal("pattern file not read");
  dialogs.open_many_answer = args;
  tool.load_corpus_files();
  if (!metadata.isEmpty()) {
    // open_answer still holds the pattern file's path; it has to change before the next open
    // dialog is answered.
    dialogs.open_answer = metadata;
    tool.load_metadata_file();
  }
  tool.run_search();
  // Ten minutes, as the corpus comes from the command line and can be large.
  if (!QTest::qWaitFor([&] { return !tool.search_running(); }, 600000)) qFatal("search did not end");

  tool.notebook->setCurrentWidget(tool.dispersion);
  save(root, out, "dispersion_table.png");
  tool.plot_dispersion("NEGATION");
  save(root, out, "dispersion_plot.png");
  tool.plot_dispersion("LORD");
  save(root, out, "dispersion_plot_lord.png");

  // A click in the middle of the first strip that has ticks there.
  quorvel::DispersionPlot* plot = tool.dispersion->plot;
  // 42 is the middle of the first strip: strips begin at 30 and are 24 high, so each step of y
  // lands in the middle of the next one.
  for (int y = 42; y < plot->height(); y += 24) {
    for (int x = plot->width() / 2; x < plot->width() - 200; ++x) {
      if (plot->hit_at({x, y}).strip < 0) continue;
      QTest::mouseClick(plot, Qt::LeftButton, {}, {x, y});
      // break leaves only the loop over x; y at the full height ends the outer loop too, so one
      // click is sent at most.
      y = plot->height();
      break;
    }
  }
  if (!QTest::qWaitFor([&] { return !tool.concordance->order_pending(); }, 30000)) qFatal("order did not end");
  save(root, out, "concordance_from_tick.png");

  // The row is a place in the view, which line_index() turns into the line's number. Without a
  // current row it is -1, and the first line is taken.
  const int row = tool.concordance->conc_tree->currentIndex().row();
  tool.show_line_in_file(tool.concordance->model().line_index(row < 0 ? 0 : row));
  if (tool.file_view != nullptr) save(*tool.file_view, out, "file_view.png");

  tool.notebook->setCurrentWidget(tool.compare);
  save(root, out, "compare.png");
  // The technical files against all the others, when the metadata says which.
  const int technical = tool.compare->group_a_var->findData(QStringLiteral("technical"));
  if (technical >= 0) {
    tool.compare->group_a_var->setCurrentIndex(technical);
    tool.compare->group_b_var->setCurrentIndex(tool.compare->group_b_var->count() - 1);
  }
  tool.compare->view->selectRow(0);
  // Select adds to the selection where selectRow() replaced it, so rows 0, 1 and 3 end up selected
  // and the chart shows these labels.
  tool.compare->view->selectionModel()->select(tool.compare->view->model()->index(1, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
  tool.compare->view->selectionModel()->select(tool.compare->view->model()->index(3, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
  save(root, out, "compare_selected.png");
  // The tables and the drawings as their Saves write them.
  quorvel::save_report_table(tool.compare->table(), out.filePath("comparison.txt").toStdString());
  quorvel::save_report_table(tool.dispersion->table->report_model().table(), out.filePath("dispersion.txt").toStdString());
  tool.plot_dispersion("LORD");
  const QSize size = plot->picture_size();
  for (const char* name : {"plot_lord.png", "plot_lord.svg"}) {
    // Drawn by the widget's own draw() at the full picture size, with the whole picture as the
    // rectangle, for PNG and SVG alike.
    quorvel::save_picture(out.filePath(name).toStdString(), size,
                          [&](QPainter& painter) { plot->draw(painter, size, QRect(QPoint(0, 0), size)); });
  }
  const QSize chart_size(900, 450);
  quorvel::save_picture(out.filePath("chart.svg").toStdString(), chart_size,
                        [&](QPainter& painter) { tool.compare->chart->draw(painter, chart_size); });
  return 0;
}
