// The drawings and the file view with big data, against the window's rule
// that no action keeps the GUI thread busy for more than 100 ms:
// - the dispersion plot of a label with 1,000,000 matches over 20 files:
//   the first paint (which bins the ticks to pixel columns), a repaint (bins
//   kept), and a paint after a resize (bins rebuilt);
// - the file view of a 40 MB text with 1,000,000 matches: opening it at a
//   match (cutting the text into lines, sorting the matches) and scrolling a
//   page.
// Each case times the action on the GUI thread itself; all of it is stall.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <memory>
#include <string>

#include "core/io/corpus_text.h"
#include "ui/dispersion_plot.h"
#include "ui/file_text_view.h"

namespace {

constexpr std::size_t kMatches = 1000000;
constexpr std::size_t kFiles = 20;

// Prose-like lines, about 80 bytes each, to bytes in all.
std::string prose(std::size_t bytes) {
  const std::string line = "It was not the first time that the harbour had frozen, nor would it be the last.\n";
  std::string text;
  text.reserve(bytes + line.size());
  while (text.size() < bytes) text += line;
  return text;
}

// Matches evenly over a text of length code points.
std::shared_ptr<const quorvel::SpanList> even_spans(std::size_t matches, std::size_t length) {
  auto spans = std::make_shared<quorvel::SpanList>();
  spans->reserve(matches);
  for (std::size_t i = 0; i < matches; ++i) {
    const auto start = static_cast<std::uint32_t>(i * (length - 3) / matches);
    spans->push_back({start, start + 3});
  }
  return spans;
}

quorvel::PlotData million_tick_plot() {
  quorvel::PlotData data{"NEG", {}};
  const std::size_t length = 2000000;
  for (std::size_t f = 0; f < kFiles; ++f) {
    data.strips.push_back({"file-" + std::to_string(f) + ".txt", even_spans(kMatches / kFiles, length), length,
                           kMatches / kFiles, "12.5"});
  }
  return data;
}

void BM_Plot_FirstPaintOfAMillionTicks(benchmark::State& state) {
  quorvel::DispersionPlot plot;
  plot.resize(1400, 600);
  const quorvel::PlotData data = million_tick_plot();
  for (auto _ : state) {
    plot.show_plot(data);
    benchmark::DoNotOptimize(plot.grab());
  }
}
BENCHMARK(BM_Plot_FirstPaintOfAMillionTicks)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Plot_RepaintOfAMillionTicks(benchmark::State& state) {
  quorvel::DispersionPlot plot;
  plot.resize(1400, 600);
  plot.show_plot(million_tick_plot());
  plot.grab();
  for (auto _ : state) benchmark::DoNotOptimize(plot.grab());
}
BENCHMARK(BM_Plot_RepaintOfAMillionTicks)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Plot_PaintAfterResizeOfAMillionTicks(benchmark::State& state) {
  quorvel::DispersionPlot plot;
  plot.show_plot(million_tick_plot());
  int width = 1000;
  for (auto _ : state) {
    plot.resize(width, 600);
    width = width == 1000 ? 1400 : 1000;
    benchmark::DoNotOptimize(plot.grab());
  }
}
BENCHMARK(BM_Plot_PaintAfterResizeOfAMillionTicks)->Unit(benchmark::kMillisecond)->Iterations(10);

struct BigFile {
  std::shared_ptr<const quorvel::CorpusText> text =
      std::make_shared<const quorvel::CorpusText>(prose(40 * 1000 * 1000));
  std::shared_ptr<const quorvel::SpanList> spans = even_spans(kMatches, text->length());
};

const BigFile& big_file() {
  static const BigFile file;  // built once: the search's work, not the view's
  return file;
}

void BM_FileView_Open40MBAtAMatch(benchmark::State& state) {
  const BigFile& file = big_file();
  quorvel::FileTextView view;
  view.resize(1000, 700);
  for (auto _ : state) {
    view.show_text(file.text, file.spans.get());
    view.show_match(kMatches / 2);
    benchmark::DoNotOptimize(view.viewport()->grab());
  }
  state.counters["lines"] = static_cast<double>(view.lines().size());
}
BENCHMARK(BM_FileView_Open40MBAtAMatch)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FileView_ScrollAPageOf40MB(benchmark::State& state) {
  const BigFile& file = big_file();
  quorvel::FileTextView view;
  view.resize(1000, 700);
  view.show_text(file.text, file.spans.get());
  view.show_match(kMatches / 2);
  QScrollBar* bar = view.verticalScrollBar();
  for (auto _ : state) {
    bar->setValue(bar->value() + bar->pageStep());
    benchmark::DoNotOptimize(view.viewport()->grab());
  }
}
BENCHMARK(BM_FileView_ScrollAPageOf40MB)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
