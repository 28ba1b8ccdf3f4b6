// How fast the window shows big results: a concordance cell of 1,000,000
// lines, and a statistics table of 1,000 labels x 500 files. Each case runs
// the window's own path (a double-click or a display refill) and then paints
// the view, on data from a real search.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <cstdlib>
#include <memory>

#include "core/statistics_table.h"
#include "ui/linguistic_query_tool.h"
#include "ui/user_dialogs.h"

namespace {

class SilentDialogs final : public quorvel::UserDialogs {
 public:
  QString open_answer;
  QStringList open_many_answer;
  QString getOpenFileName(const QString&, const QString&, const QString&) override { return open_answer; }
  QStringList getOpenFileNames(const QString&, const QString&, const QString&) override { return open_many_answer; }
  QString getSaveFileName(const QString&, const QString&, const QString&, const QString&) override { return {}; }
  void showMessage(const quorvel::UserMessage&) override {}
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
    const QRect cell = tool.tree->visualRect(tool.tree->model()->index(row, column));
    QTest::mouseDClick(tool.tree->viewport(), Qt::LeftButton, {}, cell.center());
  }
};

void BM_OpenConcordanceOfAMillionLines(benchmark::State& state) {
  QByteArray text;
  for (int i = 0; i < 1'000'000; ++i) text += "a b ";
  SearchedWindow window("A== a\nB== b\n", {{"million.txt", text}});
  int row = 0;
  for (auto _ : state) {
    window.double_click(row, 1);  // alternate between two cells, so every open replaces
    window.tool.conc_tree->viewport()->repaint();
    row = 1 - row;
  }
  state.counters["lines"] = static_cast<double>(window.tool.conc_tree->model()->rowCount());
}
BENCHMARK(BM_OpenConcordanceOfAMillionLines)->Unit(benchmark::kMillisecond)->Iterations(10);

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
    window.tool.tree->viewport()->repaint();
    mode = 1 - mode;
  }
  state.counters["rows"] = window.tool.tree->model()->rowCount();
  state.counters["columns"] = window.tool.tree->model()->columnCount();
}
BENCHMARK(BM_RefillStatistics1000LabelsBy500Files)->Unit(benchmark::kMillisecond)->Iterations(10);

// The core's share of the refill above, for telling the window's cost apart.
void BM_BuildStatisticsTable1000LabelsBy500Files(benchmark::State& state) {
  QByteArray patterns;
  for (int i = 0; i < 1000; ++i) patterns += "L" + QByteArray::number(i) + "== w" + QByteArray::number(i % 10) + "\n";
  std::vector<std::pair<QString, QByteArray>> files;
  for (int i = 0; i < 500; ++i) files.emplace_back(QString("f%1.txt").arg(i), "w1 w2 w3 w1");
  SearchedWindow window(patterns, files);
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::build_statistics_table(window.tool.state()));
}
BENCHMARK(BM_BuildStatisticsTable1000LabelsBy500Files)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
