// Times the exports on the largest inputs users bring, and records each
// run's peak resident memory: the workbook must stay flat as it grows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "export/concordance_export.h"
#include "export/results_export.h"

namespace quorvel {
namespace {

// Peak resident memory is reset at the start of each run, so VmHWM at its
// end is that run's own peak (Linux: writing 5 to clear_refs).
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

double peak_memory_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

std::filesystem::path output_path(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("quorvel-bench-" + name);
}

// Lines shaped like real ones: 100 characters of context each side, a short
// node, a few non-ASCII characters; cut on demand like a statistics cell's.
ConcordanceLines synthetic_lines(std::size_t count) {
  return {count, [](std::size_t i) {
            std::string number = std::to_string(i);
            std::string left(100 - number.size(), 'l');
            left.replace(10, 4, "ünï");
            return ConcordanceLine{"corpus-" + std::to_string(i % 50) + ".txt", left + number,
                                   "not", std::string(100, 'r')};
          }};
}

void concordance_to(benchmark::State& state, const std::string& file_name) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::filesystem::path path = output_path(file_name);
  ConcordanceLines lines = synthetic_lines(count);
  reset_peak_memory();
  for (auto _ : state) {
    if (auto failure = save_concordance_lines(lines, path.string())) state.SkipWithError(failure->description.c_str());
  }
  state.counters["peak_MiB"] = peak_memory_mib();
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
  std::filesystem::remove(path);
}

void BM_ConcordanceToWorkbook(benchmark::State& state) { concordance_to(state, "concordance.xlsx"); }
void BM_ConcordanceToText(benchmark::State& state) { concordance_to(state, "concordance.txt"); }

// 1,000 labels by 500 files in Ratio mode: every value a fraction to format.
DisplayData large_results() {
  SearchInputs inputs;
  for (int label = 0; label < 1000; ++label) inputs.pattern_set.push_back({"label-" + std::to_string(label), {"x"}});
  SearchSnapshot snapshot(std::move(inputs));
  for (int file = 0; file < 500; ++file) {
    auto result = std::make_shared<FileSearchResult>();
    result->file_name = "file-" + std::to_string(file) + ".txt";
    for (int label = 0; label < 1000; ++label) {
      result->counts.assign("label-" + std::to_string(label), (label * 7 + file) % 91);
    }
    result->words = 10'000 + file;
    snapshot.add_file(std::move(result));
  }
  return calculate_display_values(snapshot, snapshot.labels(), DisplayMode::ratio);
}

void BM_ResultsToCsv(benchmark::State& state) {
  const DisplayData analysis = large_results();
  const std::filesystem::path path = output_path("results.csv");
  const bool transpose = state.range(0) != 0;
  reset_peak_memory();
  for (auto _ : state) {
    if (auto failure = save_results(analysis, path.string(), transpose)) state.SkipWithError(failure->description.c_str());
  }
  state.counters["peak_MiB"] = peak_memory_mib();
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
  std::filesystem::remove(path);
}

// The file's content alone, from display data already computed: the export's
// own share of the save above.
void BM_ResultsFileContent(benchmark::State& state) {
  const DisplayData data = large_results();
  const bool transpose = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(results_file_content(data, transpose, ','));
}

BENCHMARK(BM_ConcordanceToWorkbook)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConcordanceToText)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultsToCsv)->ArgName("transpose")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultsFileContent)->ArgName("transpose")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
