// Judging with big data, against the window's rule that no action keeps the
// GUI thread busy for more than 100 ms:
// - a key's judgement on a concordance of 1,000,000 lines with 10,000 lines
//   judged already: the judgement and the repaint it asks for, on the GUI
//   thread;
// - the judgement filter over those 1,000,000 lines (off the GUI thread, but
//   the user waits for it);
// - drawing a sample of 1,000 lines by counts over 10,000 files of 10,000
//   matches each (on the GUI thread before any file is read again).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>
#include <memory>
#include <string>

#include "core/io/corpus_text.h"
#include "core/model/judged_lines.h"
#include "core/model/sampling.h"
#include "ui/concordance_model.h"
#include "ui/concordance_tab.h"
#include "ui/judgement_book.h"
#include "ui/user_dialogs.h"

namespace {

constexpr std::size_t kLines = 1000000;
constexpr std::size_t kJudged = 10000;

// Dialogs nobody answers: the benchmarks open none.
class NoDialogs final : public quorvel::UserDialogs {
 public:
  QString getOpenFileName(const QString&, const QString&, const QString&) override { return {}; }
  QStringList getOpenFileNames(const QString&, const QString&, const QString&) override { return {}; }
  quorvel::SaveAnswer getSaveFileName(const QString&, const QString&, const QString&, const QString&) override {
    return {};
  }
  void showMessage(const quorvel::UserMessage&) override {}
  std::optional<quorvel::SampleAnswer> askSample(const quorvel::SampleQuestion&) override { return std::nullopt; }
  UnsavedChoice askUnsaved(const QString&, const QString&) override { return UnsavedChoice::cancel; }
};

// A million-line cell: one "not" per 40-byte line.
quorvel::ConcordanceCell million_line_cell() {
  std::string text;
  text.reserve(kLines * 40);
  auto spans = std::make_shared<quorvel::SpanList>();
  spans->reserve(kLines);
  const std::string line = "It was not the first frost, nor last.\n";
  for (std::size_t i = 0; i < kLines; ++i) {
    spans->push_back({static_cast<std::uint32_t>(text.size() + 7), static_cast<std::uint32_t>(text.size() + 10)});
    text += line;
  }
  return quorvel::ConcordanceCell("big.txt", std::make_shared<const quorvel::CorpusText>(std::move(text)), spans);
}

quorvel::Judgements every_hundredth_judged(const quorvel::ConcordanceCell& cell) {
  quorvel::Judgements judgements;
  for (std::size_t i = 0; i < kJudged; ++i) {
    judgements[quorvel::line_match(cell, i * (kLines / kJudged), "NEG")] = {quorvel::Judgement::correct, "line"};
  }
  return judgements;
}

void BM_Judge_AKeyOnAMillionLines(benchmark::State& state) {
  NoDialogs dialogs;
  quorvel::ConcordanceTab tab(dialogs, nullptr);
  tab.resize(1200, 700);
  tab.show();
  quorvel::JudgementBook book;
  const quorvel::ConcordanceCell cell = million_line_cell();
  book.replace(every_hundredth_judged(cell));
  tab.set_judgement_book(&book);
  tab.show_cell(cell, "NEG");
  QApplication::processEvents();
  int row = 1;
  for (auto _ : state) {
    tab.conc_tree->setCurrentIndex(tab.model().index(row, quorvel::ConcordanceModel::node_column));
    tab.judge_selected(quorvel::Judgement::wrong);
    QApplication::processEvents();  // the repaint the judgement asked for
    row += 2;
  }
}
BENCHMARK(BM_Judge_AKeyOnAMillionLines)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Judge_FilterAMillionLinesByJudgement(benchmark::State& state) {
  const quorvel::ConcordanceCell cell = million_line_cell();
  const quorvel::Judgements judgements = every_hundredth_judged(cell);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        quorvel::keep_judged(cell, "NEG", nullptr, judgements, quorvel::JudgementChoice::correct));
  }
}
BENCHMARK(BM_Judge_FilterAMillionLinesByJudgement)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Sample_ByCountsOverTenThousandFiles(benchmark::State& state) {
  std::vector<quorvel::SamplePart> parts;
  for (std::size_t f = 0; f < 10000; ++f) {
    std::string file = std::to_string(f);
    file += ".txt";
    parts.push_back({std::move(file), "NEG", std::to_string(f % 7), nullptr, 10000});
  }
  std::uint64_t seed = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quorvel::draw_sample_positions(parts, {1000, seed++, state.range(0) != 0}));
  }
}
BENCHMARK(BM_Sample_ByCountsOverTenThousandFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
