// Throughput of the searcher (search_text into a storing sink) on a few MB of real English text.
//
// The text comes from the file named by QUORVEL_BENCH_CORPUS; without it,
// the licence and copyright texts every Debian system carries are
// concatenated and repeated to about 4 MB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/regex/match_search.h"
#include "core/regex/regex_engine.h"
#include "core/base/text.h"

namespace quorvel {
namespace {

constexpr std::size_t kFallbackCorpusBytes = 4 * 1024 * 1024;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::filesystem::path> system_english_texts() {
  namespace fs = std::filesystem;
  std::vector<fs::path> paths;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/usr/share/common-licenses", error)) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  }
  for (const auto& entry : fs::directory_iterator("/usr/share/doc", error)) {
    const fs::path copyright = entry.path() / "copyright";
    if (fs::is_regular_file(copyright, error)) paths.push_back(copyright);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Keeps only valid UTF-8, as the corpus decoder would, so that the engine
// may skip its own check.
std::string valid_utf8(std::string bytes) {
  std::string kept;
  while (const std::optional<std::size_t> bad = find_invalid_utf8(bytes)) {
    kept.append(bytes, 0, *bad);
    bytes.erase(0, *bad + 1);
  }
  return kept + bytes;
}

std::string load_corpus() {
  if (const char* path = std::getenv("QUORVEL_BENCH_CORPUS"); path && *path) {
    return valid_utf8(read_file(path));
  }
  std::string corpus;
  const std::vector<std::filesystem::path> paths = system_english_texts();
  if (paths.empty()) return {};
  while (corpus.size() < kFallbackCorpusBytes) {
    for (const auto& path : paths) {
      corpus += valid_utf8(read_file(path));
      if (corpus.size() >= kFallbackCorpusBytes) return corpus;
    }
  }
  return corpus;
}

const std::string& corpus() {
  static const std::string text = load_corpus();
  return text;
}

void run_expression(benchmark::State& state, const char* expression, bool case_sensitive,
                    WordClassForm word_form, bool skip = true) {
  const std::string& text = corpus();
  if (text.empty()) {
    state.SkipWithError("no corpus text");
    return;
  }
  Result<Regex> regex = Regex::compile(expression, case_sensitive, word_form);
  if (!regex) {
    state.SkipWithError(regex.failure().c_str());
    return;
  }
  SpanList spans;
  for (auto _ : state) {
    // A fresh list each time, as the search makes one per label and file:
    // growing it is part of the cost of an expression with many matches.
    spans = SpanList();
    SpanCollector collector(spans);
    TextSearchOptions options;
    options.skip_where_no_match_can_start = skip;
    if (search_text(regex.value(), text, collector, options).failure) state.SkipWithError("match failure");
    benchmark::DoNotOptimize(spans.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["matches"] = static_cast<double>(spans.size());
  state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}

const WordClassForm kLinkedForm = word_class_form_for_linked_pcre2();

void BM_Literal(benchmark::State& state) { run_expression(state, "software", false, kLinkedForm); }
void BM_WordAlternation(benchmark::State& state) {
  run_expression(state, "copyright|license|warranty|software|permission", false, kLinkedForm);
}
void BM_IngWords(benchmark::State& state) { run_expression(state, "\\b\\w+ing\\b", false, kLinkedForm); }
// The explicit property form that PCRE2 10.43 and later need: measured here so
// that the cost of \w and \b as lookarounds is known on any version.
void BM_IngWordsPropertyForm(benchmark::State& state) {
  run_expression(state, "\\b\\w+ing\\b", false, WordClassForm::unicode_properties);
}
void BM_EmptyAtEveryPosition(benchmark::State& state) { run_expression(state, "x*", false, kLinkedForm); }
// Case ignored, a letter every match needs and a bounded width: the engine
// skips to each occurrence of the letter in either case. Argument 0 tries
// every position instead, to show what the skip saves.
void BM_FragmentBeforeLetter(benchmark::State& state) {
  run_expression(state, "[^.!?\\n]{1,100}\\bwhy\\b", false, kLinkedForm, state.range(0) != 0);
}
void BM_WordEndingInEd(benchmark::State& state) {
  run_expression(state, "\\b\\w{2,12}ed\\b", false, kLinkedForm, state.range(0) != 0);
}

// A byte every match needs, two megabytes apart, under a width of four
// million characters: walking back the whole width before every start
// window made this quadratic in the gap.
void BM_WideWidthRareByte(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += std::string(2'000'000 - 1, 'a') + "!";
  // Argument 0: PCRE2 knows the first byte; 1: it does not, so we skip.
  const char* expression = state.range(0) == 0 ? "x(?:[^!]{0,2000}){0,2000}!" : "(?:[^!]{0,2000}){0,2000}!";
  const Result<Regex> regex = Regex::compile(expression, true);
  if (!regex) {
    state.SkipWithError(regex.failure().c_str());
    return;
  }
  for (auto _ : state) {
    MatchCounter counter;
    if (search_text(regex.value(), text, counter).failure) state.SkipWithError("match failure");
    benchmark::DoNotOptimize(counter.count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// A word list of the given size, caseless, as pattern files write them:
// \b(?:w1|...|wN)\b. The words are the corpus's own words with their case,
// their plural and past forms, and made-up words in mixed case, shuffled,
// so that "Moses" and "mercy" sit side by side and most words match nowhere.
std::vector<std::string> mixed_case_words(std::size_t count) {
  std::vector<std::string> seen;
  std::string word;
  for (const char c : corpus()) {
    if (is_ascii_letter(static_cast<unsigned char>(c))) {
      word += c;
    } else if (!word.empty()) {
      if (word.size() > 2) seen.push_back(word);
      word.clear();
    }
  }
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  std::mt19937 random(20261216);
  std::shuffle(seen.begin(), seen.end(), random);
  std::vector<std::string> words;
  for (const std::string& w : seen) {
    for (const char* ending : {"", "s", "ed"}) {
      if (words.size() < count) words.push_back(w + ending);
    }
  }
  const char* const syllables[] = {"ka", "Mo", "ses", "mer", "cy", "Tor", "in", "al", "Qua", "re", "di", "ent", "ion"};
  while (words.size() < count) {
    std::string made_up;
    for (int i = 0, n = 2 + static_cast<int>(random() % 3); i < n; ++i) made_up += syllables[random() % 13];
    words.push_back(made_up);
  }
  std::shuffle(words.begin(), words.end(), random);
  return words;
}

// A list's cost should not grow with its length: the target is that
// 100,000 words take at most 3 times as long as 10,000 over 40 MB of English
// (QUORVEL_BENCH_CORPUS). one_pass says whether the list was searched as a
// tree of words (lists too large for one PCRE2 code) rather than by PCRE2
// alone; memory_MB is what the compiled list holds.
void BM_CaselessWordList(benchmark::State& state) {
  const std::vector<std::string> words = mixed_case_words(static_cast<std::size_t>(state.range(0)));
  std::string expression = "\\b(?:";
  for (std::size_t i = 0; i < words.size(); ++i) expression += (i ? "|" : "") + words[i];
  expression += ")\\b";
  const std::string& text = corpus();
  const auto compile_started = std::chrono::steady_clock::now();
  Result<Regex> regex = Regex::compile(expression, false);
  const std::chrono::duration<double> compile_took = std::chrono::steady_clock::now() - compile_started;
  if (!regex) {
    state.SkipWithError(regex.failure().c_str());
    return;
  }
  std::size_t matches = 0;
  for (auto _ : state) {
    MatchCounter counter;
    if (search_text(regex.value(), text, counter).failure) state.SkipWithError("match failure");
    matches = counter.count();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["one_pass"] = regex.value().search_form() == Regex::SearchForm::word_tree ? 1 : 0;
  state.counters["compile_s"] = compile_took.count();
  state.counters["memory_MB"] = static_cast<double>(regex.value().memory_bytes()) / 1e6;
  state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}

BENCHMARK(BM_Literal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaselessWordList)->Arg(40)->Arg(300)->Arg(2'000)->Arg(10'000)->Arg(20'000)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordAlternation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IngWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IngWordsPropertyForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyAtEveryPosition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FragmentBeforeLetter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordEndingInEd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideWidthRareByte)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel

BENCHMARK_MAIN();
