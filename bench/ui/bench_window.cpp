// How fast the window shows big results: a concordance cell of 1,000,000
// lines, and a statistics table of 1,000 labels x 500 files. Each case runs
// the window's own path (a double-click or a display refill) and then paints
// the view, on data from a real search.
//
// The GuiStall cases hold the window to its rule that no action keeps the
// GUI thread busy for more than 100 ms on a million-line cell: each runs one
// action to its end (sorting, filtering, typing, copying) and reports as its
// time the longest the event loop went without turning meanwhile, measured
// by a 1 ms heartbeat timer; work done on other threads does not count.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTableView>
#include <QTreeView>
#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <memory>

#include "core/model/statistics_table.h"
#include "ui/concordance_tab.h"
#include "ui/linguistic_query_tool.h"
#include "ui/statistics_tab.h"
#include "ui/user_dialogs.h"

namespace {

class SilentDialogs final : public quorvel::UserDialogs {
 public:
  QString open_answer;
  QStringList open_many_answer;
  QString getOpenFileName(const QString&, const QString&, const QString&) override { return open_answer; }
  QStringList getOpenFileNames(const QString&, const QString&, const QString&) override { return open_many_answer; }
  quorvel::SaveAnswer getSaveFileName(const QString&, const QString&, const QString&, const QString&) override {
    return {};
  }
  void showMessage(const quorvel::UserMessage&) override { ++messages_shown; }
  int messages_shown = 0;
};

QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
  QFile file(dir.filePath(name));
  if (!file.open(QIODevice::WriteOnly)) std::abort();
  file.write(content);
  return file.fileName();
}

// A shown window after a real search of patterns over the given files.
struct SearchedWindow {
  QTemporaryDir dir;
  QMainWindow root;
  SilentDialogs dialogs;
  quorvel::LinguisticQueryTool tool{root, dialogs};

  SearchedWindow(const QByteArray& patterns, const std::vector<std::pair<QString, QByteArray>>& files) {
    root.show();
    if (!QTest::qWaitForWindowExposed(&root)) std::abort();
    dialogs.open_answer = write_file(dir, "patterns.txt", patterns);
    tool.load_pattern_file();
    if (!QTest::qWaitFor([&] { return !tool.pattern_load_running(); }, 60000)) std::abort();
    for (const auto& [name, content] : files) dialogs.open_many_answer << write_file(dir, name, content);
    tool.load_corpus_files();
    tool.run_search();
    if (!QTest::qWaitFor([&] { return !tool.search_running(); }, 600000)) std::abort();
  }

  void double_click(int row, int column) {
    const QRect cell = tool.statistics->tree->visualRect(tool.statistics->tree->model()->index(row, column));
    QTest::mouseDClick(tool.statistics->tree->viewport(), Qt::LeftButton, {}, cell.center());
  }
};

void BM_OpenConcordanceOfAMillionLines(benchmark::State& state) {
  QByteArray text;
  for (int i = 0; i < 1'000'000; ++i) text += "a b ";
  SearchedWindow window("A== a\nB== b\n", {{"million.txt", text}});
  int row = 0;
  for (auto _ : state) {
    window.double_click(row, 1);  // alternate between two cells, so every open replaces
    window.tool.concordance->conc_tree->viewport()->repaint();
    row = 1 - row;
  }
  state.counters["lines"] = static_cast<double>(window.tool.concordance->conc_tree->model()->rowCount());
}
BENCHMARK(BM_OpenConcordanceOfAMillionLines)->Unit(benchmark::kMillisecond)->Iterations(10);

// The longest gap between two turns of the event loop while it runs, in
// wall time and in the GUI thread's own CPU time. On a machine shared with
// other work the wall gap also holds the time the thread waited for a core;
// the CPU gap is the work the window itself did in one go.
class StallMeter {
 public:
  StallMeter() {
    heartbeat_.setInterval(1);
    QObject::connect(&heartbeat_, &QTimer::timeout, [this] { tick(); });
  }
  void start() {
    worst_ = 0;
    worst_busy_ = 0;
    clock_.start();
    last_ = 0;
    last_busy_ = thread_cpu_ns();
    heartbeat_.start();
  }
  // The worst CPU gap of the last run, in seconds.
  double worst_busy() const { return static_cast<double>(worst_busy_) / 1e9; }
  // Stops and returns the worst gap in seconds, including the time since
  // the last tick.
  double stop() {
    tick();
    heartbeat_.stop();
    return static_cast<double>(worst_) / 1e9;
  }

 private:
  void tick() {
    const qint64 now = clock_.nsecsElapsed();
    worst_ = std::max(worst_, now - last_);
    last_ = now;
    const qint64 busy = thread_cpu_ns();
    worst_busy_ = std::max(worst_busy_, busy - last_busy_);
    last_busy_ = busy;
  }
  static qint64 thread_cpu_ns() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  }
  QTimer heartbeat_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 worst_ = 0;
  qint64 last_busy_ = 0;
  qint64 worst_busy_ = 0;
};

// A window showing the million lines of "a" in "a b a b ...".
struct MillionLineWindow {
  SearchedWindow window{"A== a\n", {{"million.txt", million_text()}}};

  static QByteArray million_text() {
    QByteArray text;
    for (int i = 0; i < 1'000'000; ++i) text += (i % 3 == 0 ? "a bc " : "a b ");
    return text;
  }

  MillionLineWindow() {
    window.double_click(0, 1);
    if (window.tool.concordance->conc_tree->model()->rowCount() != 1'000'000) std::abort();
  }

  void wait_for_order() {
    if (!QTest::qWaitFor([&] { return !window.tool.concordance->order_pending(); }, 600000)) std::abort();
  }
};

// Runs action, then lets the event loop run until done() holds; reports the
// worst stall as the iteration's time.
void measure_stalls(benchmark::State& state, const std::function<void()>& action,
                    const std::function<bool()>& done) {
  StallMeter meter;
  double worst = 0;
  double worst_busy = 0;
  for (auto _ : state) {
    meter.start();
    action();
    if (!QTest::qWaitFor(done, 600000)) std::abort();
    const double stall = meter.stop();
    worst = std::max(worst, stall);
    worst_busy = std::max(worst_busy, meter.worst_busy());
    state.SetIterationTime(stall);
  }
  state.counters["worst_ms"] = worst * 1000;
  state.counters["worst_cpu_ms"] = worst_busy * 1000;
  state.counters["rule_ms"] = 100;
}

void BM_GuiStall_SortAMillionLines(benchmark::State& state) {
  MillionLineWindow m;
  int choice = 0;
  measure_stalls(
      state,
      [&] {
        choice = 1 - choice;  // 1st word right, then Node, and again
        m.window.tool.concordance->conc_sort_var->setCurrentText(choice == 1 ? "1st word right" : "Node");
      },
      [&] { return !m.window.tool.concordance->order_pending(); });
}
BENCHMARK(BM_GuiStall_SortAMillionLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

// The same with every line selected first, as after Ctrl+A: a selection of
// a million rows must not make the new order slow to show.
void BM_GuiStall_SortAMillionSelectedLines(benchmark::State& state) {
  MillionLineWindow m;
  int choice = 0;
  measure_stalls(
      state,
      [&] {
        m.window.tool.concordance->conc_tree->selectAll();
        choice = 1 - choice;
        m.window.tool.concordance->conc_sort_var->setCurrentText(choice == 1 ? "1st word right" : "Node");
      },
      [&] { return !m.window.tool.concordance->order_pending(); });
}
BENCHMARK(BM_GuiStall_SortAMillionSelectedLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_GuiStall_FilterAMillionLines(benchmark::State& state) {
  MillionLineWindow m;
  const QString filters[] = {"bc a", "b a"};
  int which = 0;
  measure_stalls(
      state,
      [&] {
        m.window.tool.concordance->conc_filter_var->setText(filters[which]);
        QTest::keyClick(m.window.tool.concordance->conc_filter_var, Qt::Key_Return);  // at once, without the typing pause
        which = 1 - which;
      },
      [&] { return !m.window.tool.concordance->order_pending(); });
}
BENCHMARK(BM_GuiStall_FilterAMillionLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_GuiStall_TypeTenLettersIntoAMillionLines(benchmark::State& state) {
  MillionLineWindow m;
  m.window.tool.concordance->conc_tree->setFocus();
  measure_stalls(
      state, [&] { QTest::keyClicks(m.window.tool.concordance->conc_tree, "bcbcbcbcbc"); }, [] { return true; });
}
BENCHMARK(BM_GuiStall_TypeTenLettersIntoAMillionLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_GuiStall_CopyAMillionLines(benchmark::State& state) {
  MillionLineWindow m;
  m.window.tool.concordance->conc_tree->setFocus();
  measure_stalls(
      state,
      [&] {
        m.window.tool.concordance->conc_tree->selectAll();
        QTest::keySequence(m.window.tool.concordance->conc_tree, QKeySequence::Copy);
      },
      [&] { return !m.window.tool.concordance->copy_pending(); });
  state.counters["clipboard_mb"] = static_cast<double>(QApplication::clipboard()->text().size()) * 2 / 1e6;
  state.counters["boxes"] = static_cast<double>(m.window.dialogs.messages_shown);
}
BENCHMARK(BM_GuiStall_CopyAMillionLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_GuiStall_OpenAMillionLineCell(benchmark::State& state) {
  SearchedWindow window("A== a\nB== b\n", {{"million.txt", MillionLineWindow::million_text()}});
  int row = 0;
  measure_stalls(
      state,
      [&] {
        window.double_click(row, 1);  // alternate between two cells, so every open replaces
        row = 1 - row;
      },
      [] {
        QCoreApplication::processEvents();  // the paint it asked for
        return true;
      });
}
BENCHMARK(BM_GuiStall_OpenAMillionLineCell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_RefillStatistics1000LabelsBy500Files(benchmark::State& state) {
  QByteArray patterns;
  for (int i = 0; i < 1000; ++i) patterns += "L" + QByteArray::number(i) + "== w" + QByteArray::number(i % 10) + "\n";
  std::vector<std::pair<QString, QByteArray>> files;
  for (int i = 0; i < 500; ++i) files.emplace_back(QString("f%1.txt").arg(i), "w1 w2 w3 w1");
  SearchedWindow window(patterns, files);
  const QString modes[] = {"Ratio", "Counts"};
  int mode = 0;
  for (auto _ : state) {
    window.tool.update_display(modes[mode]);
    window.tool.statistics->tree->viewport()->repaint();
    mode = 1 - mode;
  }
  state.counters["rows"] = window.tool.statistics->tree->model()->rowCount();
  state.counters["columns"] = window.tool.statistics->tree->model()->columnCount();
}
BENCHMARK(BM_RefillStatistics1000LabelsBy500Files)->Unit(benchmark::kMillisecond)->Iterations(10);

// The core's share of the refill above, for telling the window's cost apart.
void BM_BuildStatisticsTable1000LabelsBy500Files(benchmark::State& state) {
  QByteArray patterns;
  for (int i = 0; i < 1000; ++i) patterns += "L" + QByteArray::number(i) + "== w" + QByteArray::number(i % 10) + "\n";
  std::vector<std::pair<QString, QByteArray>> files;
  for (int i = 0; i < 500; ++i) files.emplace_back(QString("f%1.txt").arg(i), "w1 w2 w3 w1");
  SearchedWindow window(patterns, files);
  const quorvel::AnalysisState& analysis = window.tool.state();
  const std::vector<std::string> labels = analysis.patterns.keys();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        quorvel::build_statistics_table(analysis.last_search(), labels, window.tool.display_mode()));
  }
}
BENCHMARK(BM_BuildStatisticsTable1000LabelsBy500Files)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The windows' remembered settings stay in a folder of this run.
  QTemporaryDir settings;
  QCoreApplication::setOrganizationName(QStringLiteral("QuorvelBench"));
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
