// What the window's word tabs cost over a real corpus: the search without
// gathering words, gathering types (as the window does) and types and forms, the word list from the gathered types,
// one type's lines over all files, and a label's collocates, clusters and
// a collocate's lines made from the kept texts and spans, on 2 threads.
//
// The corpus is the files named on the command line after the benchmark's
// own flags (bench/run passes about 40 MB of /tmp/quorvel-bench), and
// QUORVEL_BENCH_PATTERNS may name a pattern file to search as well. The label
// is the modal verbs can, should and must: about 40,000 matches in 40 MB of
// English.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/model/collocates.h"
#include "core/model/corpus_words.h"
#include "core/model/forms_table.h"
#include "core/model/word_concordance.h"
#include "core/model/word_list.h"
#include "core/search/corpus_search.h"
#include "core/search/pattern_file.h"

namespace quorvel {
namespace {

constexpr unsigned kThreads = 2;
const char* const kLabel = "MODAL";

std::vector<std::string>& corpus_paths() {
  static std::vector<std::string> paths;
  return paths;
}

class Collecting final : public SearchEvents {
 public:
  void post(SearchNotice notice) override {
    if (auto* finished = std::get_if<FileFinishedNotice>(&notice)) files.push_back(finished->file);
    if (auto* ended = std::get_if<SearchEnd>(&notice)) end = *ended;
  }
  bool stop_requested() const override { return false; }
  void write_output_line(const std::string&) override {}

  std::vector<SearchedFile> files;
  SearchEnd end;
};

// The modal label alone, or the pattern file QUORVEL_BENCH_PATTERNS names:
// the forms cost a little for every label.
std::vector<std::pair<std::string, std::vector<std::string>>> pattern_set(bool whole_file) {
  const char* file = std::getenv("QUORVEL_BENCH_PATTERNS");
  if (whole_file && file != nullptr) {
    AnalysisState state;
    if (!read_pattern_file(state, file)) {
      std::cerr << "cannot read " << file << "\n";
      std::exit(1);
    }
    return {state.patterns.begin(), state.patterns.end()};
  }
  return {{kLabel, {"\\b(?:can|should|must)\\b"}}};
}

enum class Gathering { nothing, types, types_and_forms };

std::vector<SearchedFile> search(Gathering gathering, bool whole_pattern_file = false) {
  SearchRequest request;
  request.pattern_set = pattern_set(whole_pattern_file);
  for (const std::string& path : corpus_paths()) request.corpus.emplace_back(file_name_of(path), path);
  request.threads = kThreads;
  request.words.types = gathering != Gathering::nothing;
  request.words.forms = gathering == Gathering::types_and_forms;
  Collecting events;
  search_corpus(request, events);
  if (events.end.kind != SearchEnd::Kind::completed) {
    std::cerr << "search failed: " << events.end.reason_text() << "\n";
    std::exit(1);
  }
  return events.files;
}

const std::vector<SearchedFile>& searched() {
  static const std::vector<SearchedFile> files = search(Gathering::types_and_forms);
  return files;
}

// Args: what is gathered (a Gathering); the modal label or the whole
// pattern file.
void BM_Search(benchmark::State& state) {
  const auto gathering = static_cast<Gathering>(state.range(0));
  const bool whole_file = state.range(1) != 0 && std::getenv("QUORVEL_BENCH_PATTERNS") != nullptr;
  for (auto _ : state) benchmark::DoNotOptimize(search(gathering, whole_file));
  const char* gathered = gathering == Gathering::nothing ? "counts and spans only"
                         : gathering == Gathering::types ? "types gathered"
                                                         : "types and forms gathered";
  state.SetLabel(std::string(gathered) + (whole_file ? ", the pattern file" : ", one label"));
}
BENCHMARK(BM_Search)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_WordList(benchmark::State& state) {
  const std::vector<SearchedFile>& files = searched();
  std::size_t rows = 0;
  std::uint64_t tokens = 0;
  for (auto _ : state) {
    const TypeCounts types = merged_types(files);
    rows = word_list_table(types).rows.size();
    tokens = types.tokens();
  }
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["types"] = static_cast<double>(rows);
}
BENCHMARK(BM_WordList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TypeConcordance(benchmark::State& state) {
  const std::vector<SearchedFile>& files = searched();
  std::size_t lines = 0;
  for (auto _ : state) lines = type_concordance(files, "the", TypeCase::folded, kThreads).cell.size();
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_TypeConcordance)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Collocates(benchmark::State& state) {
  const std::vector<SearchedFile>& files = searched();
  const TypeCounts corpus = merged_types(files);
  std::uint64_t nodes = 0;
  for (auto _ : state) {
    const CollocateCounts counts = label_collocates(files, kLabel, {5, 5}, TypeCase::folded, kThreads);
    benchmark::DoNotOptimize(collocates_table(counts, corpus, {3, 3}));
    nodes = counts.nodes;
  }
  state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_Collocates)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Clusters(benchmark::State& state) {
  const std::vector<SearchedFile>& files = searched();
  for (auto _ : state) {
    benchmark::DoNotOptimize(clusters_table(label_clusters(files, kLabel, {1, 1}, TypeCase::folded, kThreads)));
  }
}
BENCHMARK(BM_Clusters)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CollocateLines(benchmark::State& state) {
  const std::vector<SearchedFile>& files = searched();
  std::size_t lines = 0;
  for (auto _ : state) {
    lines = label_lines_with(files, kLabel, {LabelLinesChoice::Kind::collocate, "you", {5, 5}, {}}, TypeCase::folded,
                             kThreads)
                .cell.size();
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_CollocateLines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) quorvel::corpus_paths().emplace_back(argv[i]);
  if (quorvel::corpus_paths().empty()) {
    std::cerr << "usage: quorvel-bench-word-tabs [benchmark flags] corpus files...\n";
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
