// Tokens per second: scanning alone, counting types per file (the work a
// search's worker adds when a word list or keywords are asked for), and the
// tables made from the merged counts.
//
// The text is the file named by QUORVEL_BENCH_CORPUS (bench/run passes one
// of its corpus files); without it, 40 MB of made-up prose whose word
// frequencies fall off as in real text (Zipf), with capitals, apostrophes,
// hyphens and some accented words.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/corpus_text.h"
#include "core/io/tokens.h"
#include "core/io/type_counts.h"
#include "core/model/keywords.h"
#include "core/model/word_list.h"

namespace quorvel {
namespace {

std::string made_up_word(std::mt19937_64& random) {
  static const char* const kSyllables[] = {"the", "an", "ing", "er", "to", "re", "on", "st", "al", "ly",
                                           "de", "ve", "con", "ti", "ou", "ma", "pe", "ra", "\u00E9", "lo"};
  std::string word;
  const int syllables = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < syllables; ++i) word += kSyllables[random() % std::size(kSyllables)];
  return word;
}

std::string made_up_text() {
  std::mt19937_64 random(20261216);
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 60000; ++i) vocabulary.push_back(made_up_word(random));
  vocabulary[7] = "don't";
  vocabulary[11] = "well-known";
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::string text;
  text.reserve(41'000'000);
  int in_sentence = 0;
  while (text.size() < 40'000'000) {
    // Zipf-like: rank r with probability about 1/r.
    const auto rank = static_cast<std::size_t>(std::exp(uniform(random) * std::log(vocabulary.size()))) - 1;
    std::string word = vocabulary[std::min(rank, vocabulary.size() - 1)];
    if (in_sentence == 0 && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
    text += word;
    if (++in_sentence > 12 + static_cast<int>(random() % 10)) {
      text += ". ";
      in_sentence = 0;
    } else {
      text += random() % 9 == 0 ? ", " : " ";
    }
    if (random() % 200 == 0) text += "\n\n";
  }
  return text;
}

const std::string& corpus() {
  static const std::string text = [] {
    if (const char* path = std::getenv("QUORVEL_BENCH_CORPUS"); path && *path) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream content;
      content << in.rdbuf();
      return decode_corpus_bytes(content.str(), CorpusEncoding::utf8).utf8;
    }
    return made_up_text();
  }();
  return text;
}

std::uint64_t token_count() {
  static const std::uint64_t tokens = TypeCounts::of_file(corpus(), TypeCase::as_written).tokens();
  return tokens;
}

void report(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus().size()));
  state.counters["tokens/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * token_count()), benchmark::Counter::kIsRate);
}

void BM_ScanTokens(benchmark::State& state) {
  for (auto _ : state) {
    TokenScanner scanner(corpus());
    std::size_t tokens = 0;
    while (scanner.next()) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  report(state);
}
BENCHMARK(BM_ScanTokens)->Unit(benchmark::kMillisecond);

void BM_CountTypes(benchmark::State& state) {
  const auto type_case = static_cast<TypeCase>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(TypeCounts::of_file(corpus(), type_case));
  report(state);
}
BENCHMARK(BM_CountTypes)->Arg(static_cast<int>(TypeCase::folded))->Arg(static_cast<int>(TypeCase::as_written))
    ->Unit(benchmark::kMillisecond);

// The whole word's counts as one part per mebibyte-sized file, merged.
TypeCounts counts_per_file() {
  TypeCounts merged;
  const std::string_view text = corpus();
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = std::min(text.size(), begin + (1u << 20));
    while (end < text.size() && text[end] != ' ') ++end;
    merged.merge(TypeCounts::of_file(text.substr(begin, end - begin), TypeCase::folded));
    begin = end;
  }
  return merged;
}

void BM_MergeFiles(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(counts_per_file());
  report(state);
}
BENCHMARK(BM_MergeFiles)->Unit(benchmark::kMillisecond);

void BM_WordListTable(benchmark::State& state) {
  const TypeCounts counts = counts_per_file();
  for (auto _ : state) benchmark::DoNotOptimize(word_list_table(counts));
  state.counters["types"] = static_cast<double>(counts.types());
  state.counters["tokens"] = static_cast<double>(counts.tokens());
}
BENCHMARK(BM_WordListTable)->Unit(benchmark::kMillisecond);

// The first half of the text against the second.
void BM_KeywordsTable(benchmark::State& state) {
  const std::string_view text = corpus();
  const std::size_t middle = text.find(' ', text.size() / 2);
  const TypeCounts first = TypeCounts::of_file(text.substr(0, middle), TypeCase::folded);
  const TypeCounts second = TypeCounts::of_file(text.substr(middle), TypeCase::folded);
  for (auto _ : state) benchmark::DoNotOptimize(keywords_table(keywords(first, second), {"first", "second"}));
}
BENCHMARK(BM_KeywordsTable)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
