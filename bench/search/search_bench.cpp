// The search's per-file bookkeeping around the regex engine: decoding, word
// counting with the code-point index, and cutting concordance lines.
//
// The text is the file named by QUORVEL_BENCH_CORPUS (bench/run passes one
// of its corpus files); without it, a few MB of mixed-width text with CR LF
// line ends is made up so the benchmark still runs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/model/concordance.h"
#include "core/io/corpus_text.h"

namespace quorvel {
namespace {

std::string made_up_text() {
  const std::string line = "The caf\xC3\xA9 was not open; \xE2\x80\x9Cperhaps tomorrow\xE2\x80\x9D, she said.\r\n";
  std::string text;
  while (text.size() < 4'000'000) text += line;
  return text;
}

const std::string& corpus_bytes() {
  static const std::string bytes = [] {
    if (const char* path = std::getenv("QUORVEL_BENCH_CORPUS"); path && *path) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      return content.str();
    }
    return made_up_text();
  }();
  return bytes;
}

void set_throughput(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_DecodeUtf8(benchmark::State& state) {
  const std::string& bytes = corpus_bytes();
  for (auto _ : state) benchmark::DoNotOptimize(decode_corpus_bytes(bytes, CorpusEncoding::utf8).utf8);
  set_throughput(state, bytes.size());
}
BENCHMARK(BM_DecodeUtf8)->Unit(benchmark::kMillisecond);

void BM_DecodeWindows1252(benchmark::State& state) {
  const std::string& bytes = corpus_bytes();
  for (auto _ : state) benchmark::DoNotOptimize(decode_corpus_bytes(bytes, CorpusEncoding::windows_1252).utf8);
  set_throughput(state, bytes.size());
}
BENCHMARK(BM_DecodeWindows1252)->Unit(benchmark::kMillisecond);

// The code-point index and the word count, built in one pass.
void BM_IndexAndCountWords(benchmark::State& state) {
  const std::string text = decode_corpus_bytes(corpus_bytes(), CorpusEncoding::utf8).utf8;
  for (auto _ : state) benchmark::DoNotOptimize(CorpusText(text).words());
  set_throughput(state, text.size());
}
BENCHMARK(BM_IndexAndCountWords)->Unit(benchmark::kMillisecond);

// 100,000 lines spread over the whole text, as a common word's cell has.
void BM_ConcordanceLines(benchmark::State& state) {
  auto text = std::make_shared<const CorpusText>(decode_corpus_bytes(corpus_bytes(), CorpusEncoding::utf8).utf8);
  auto spans = std::make_shared<SpanList>();
  constexpr std::size_t kLines = 100'000;
  const std::size_t step = std::max<std::size_t>(1, text->length() / kLines);
  for (std::size_t start = 0; start + 3 <= text->length() && spans->size() < kLines; start += step) {
    spans->push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(start + 3)});
  }
  const ConcordanceCell cell("corpus.txt", text, spans);
  for (auto _ : state) {
    for (std::size_t i = 0; i < cell.size(); ++i) benchmark::DoNotOptimize(cell.line(i));
  }
  state.counters["lines"] = static_cast<double>(cell.size());
}
BENCHMARK(BM_ConcordanceLines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
