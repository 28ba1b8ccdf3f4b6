// Decoding the encodings that go through ICU's converters, and Detect: the
// speed beside UTF-8's, and the memory one file takes beyond its raw bytes.
//
// Target: the memory beyond the raw bytes stays within the decoded text's
// size and a mebibyte (extra_over_text <= 1.05 on a file of 32 MiB): the
// text is allocated once at its size, and UTF-16 never exists as a whole.
// A growing string would hold old and new buffers at once (up to 3x), and a
// UTF-16 copy of the file another 2x.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "core/io/corpus_text.h"

namespace quorvel {
namespace {

constexpr std::size_t kInputBytes = 32 * 1024 * 1024;

void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

double status_mib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
  }
  return 0;
}

// Made-up text in each encoding, straight from the code tables: words of
// three to seven letters, a line end every dozen words.
std::string made_up(CorpusEncoding encoding) {
  std::string bytes;
  bytes.reserve(kInputBytes + 64);
  unsigned seed = 12345;
  const auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::size_t words = 0;
  while (bytes.size() < kInputBytes) {
    const unsigned letters = 3 + next(5);
    for (unsigned i = 0; i < letters; ++i) {
      switch (encoding) {
        case CorpusEncoding::utf16le: {  // Latin and Cyrillic, as in a bilingual corpus
          const unsigned code = next(2) == 0 ? 'a' + next(26) : 0x430 + next(32);
          bytes += static_cast<char>(code & 0xFF);
          bytes += static_cast<char>(code >> 8);
          break;
        }
        case CorpusEncoding::koi8_r:  // Cyrillic letters fill 0xC0..0xFF
          bytes += static_cast<char>(0xC0 + next(64));
          break;
        case CorpusEncoding::shift_jis:  // hiragana
          bytes += '\x82';
          bytes += static_cast<char>(0x9F + next(83));
          break;
        default:  // GB18030: the GB2312 level-1 hanzi
          bytes += static_cast<char>(0xB0 + next(40));
          bytes += static_cast<char>(0xA1 + next(94));
          break;
      }
    }
    const char* gap = ++words % 12 == 0 ? "\r\n" : " ";
    for (const char* c = gap; *c; ++c) {
      bytes += *c;
      if (encoding == CorpusEncoding::utf16le) bytes += '\0';
    }
  }
  return bytes;
}

// Detect needs text in a language: Tolstoy's first sentence in KOI8-R,
// over and over.
std::string russian_koi8_r() {
  const std::string sentence =
      "\xF7\xD3\xC5\x20\xD3\xDE\xC1\xD3\xD4\xCC\xC9\xD7\xD9\xC5\x20\xD3\xC5\xCD\xD8\xC9\x20\xD0\xCF\xC8\xCF\xD6\xC9\x20"
      "\xC4\xD2\xD5\xC7\x20\xCE\xC1\x20\xC4\xD2\xD5\xC7\xC1\x2C\x20\xCB\xC1\xD6\xC4\xC1\xD1\x20\xCE\xC5\xD3\xDE\xC1\xD3"
      "\xD4\xCC\xC9\xD7\xC1\xD1\x20\xD3\xC5\xCD\xD8\xD1\x20\xCE\xC5\xD3\xDE\xC1\xD3\xD4\xCC\xC9\xD7\xC1\x20\xD0\xCF\x2D"
      "\xD3\xD7\xCF\xC5\xCD\xD5\x2E\r\n";
  std::string bytes;
  bytes.reserve(kInputBytes + sentence.size());
  while (bytes.size() < kInputBytes) bytes += sentence;
  return bytes;
}

void BM_DecodeThroughIcu(benchmark::State& state, CorpusEncoding read_as, CorpusEncoding written_in) {
  const std::string bytes = read_as == CorpusEncoding::detect ? russian_koi8_r() : made_up(written_in);
  double worst_extra_over_text = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string input = bytes;
    reset_peak_memory();
    const double before = status_mib("VmRSS:");
    state.ResumeTiming();
    const DecodedCorpus decoded = decode_corpus_bytes(std::move(input), read_as);
    state.PauseTiming();
    const double extra = status_mib("VmHWM:") - before;
    const double text = static_cast<double>(decoded.utf8.capacity()) / (1024.0 * 1024.0);
    worst_extra_over_text = std::max(worst_extra_over_text, extra / text);
    state.counters["text_MiB"] = text;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["input_MiB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
  state.counters["extra_over_text"] = worst_extra_over_text;
}

BENCHMARK_CAPTURE(BM_DecodeThroughIcu, utf16le, CorpusEncoding::utf16le, CorpusEncoding::utf16le)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeThroughIcu, koi8_r, CorpusEncoding::koi8_r, CorpusEncoding::koi8_r)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeThroughIcu, shift_jis, CorpusEncoding::shift_jis, CorpusEncoding::shift_jis)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeThroughIcu, gb18030, CorpusEncoding::gb18030, CorpusEncoding::gb18030)
    ->Unit(benchmark::kMillisecond);
// Detect walks the file once more (UTF-8 or not) before it decodes.
BENCHMARK_CAPTURE(BM_DecodeThroughIcu, detect_koi8_r, CorpusEncoding::detect, CorpusEncoding::koi8_r)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel
