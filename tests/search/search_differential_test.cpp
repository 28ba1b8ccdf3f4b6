// The parallel search, with its skipping ahead where no match can start,
// against a plain loop: one PCRE2 call after another from the start of the
// text, on one thread, straight from the translated pattern. The spans must
// be identical, over the conformance cases and over a multi-file corpus of
// prose the test writes.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "core/search/corpus_search.h"
#include "core/io/corpus_text.h"
#include "core/regex/match_search.h"
#include "core/regex/regex_engine.h"
#include "core/regex/regex_translator.h"
#include "tests/foundation/temp_dir.h"

namespace quorvel {
namespace {

using testing::TempDir;

// Code points before each byte offset of valid UTF-8 (and after the last).
std::vector<std::uint32_t> code_points_before(std::string_view text) {
  std::vector<std::uint32_t> before(text.size() + 1);
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    before[i] = count;
    count += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  }
  before[text.size()] = count;
  return before;
}

// Every match from the start of the text, by the book: after an empty match
// at p, a non-empty one at p or else the search from the next character.
// Empty when the expression is invalid or a match attempt fails.
std::optional<SpanList> plain_loop_spans(const std::string& expression, bool case_sensitive, std::string_view text) {
  const Result<TranslatedPattern> translated = translate_expression(expression, case_sensitive);
  if (!translated) return std::nullopt;
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  const std::string& pattern = translated.value().pcre2_pattern;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP | translated.value().pcre2_options, &error,
                                   &error_offset, context);
  pcre2_compile_context_free(context);
  if (code == nullptr) return std::nullopt;
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // the same results, sooner
  pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
  const std::vector<std::uint32_t> before = code_points_before(text);
  SpanList spans;
  std::size_t start = 0;
  std::uint32_t options = 0;
  bool failed = false;
  while (start <= text.size()) {
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, options, data, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) {
      failed = true;
      break;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    spans.push_back({before[ovector[0]], before[ovector[1]]});
    // The text was checked as UTF-8 by the first call.
    options = PCRE2_NO_UTF_CHECK | (ovector[0] == ovector[1] ? PCRE2_NOTEMPTY_ATSTART : 0);
    start = ovector[1];
  }
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  if (failed) return std::nullopt;
  return spans;
}

struct ConformanceCase {
  std::string id;
  std::string pattern;
  std::string text;
  bool case_sensitive;
};

std::vector<ConformanceCase> conformance_cases() {
  std::ifstream in(std::string(QUORVEL_CONFORMANCE_DIR) + "/regex-cases.jsonl");
  EXPECT_TRUE(in) << "no conformance cases";
  std::vector<ConformanceCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const nlohmann::json json = nlohmann::json::parse(line);
    cases.push_back({json.at("id").get<std::string>(), json.at("pattern").get<std::string>(),
                     json.at("text").get<std::string>(), json.at("case_sensitive").get<bool>()});
  }
  return cases;
}

TEST(SearchDifferential, EngineGivesThePlainLoopsSpansOnEveryConformanceCase) {
  std::size_t compared = 0;
  for (const ConformanceCase& c : conformance_cases()) {
    const std::optional<SpanList> expected = plain_loop_spans(c.pattern, c.case_sensitive, c.text);
    if (!expected) continue;
    Result<Regex> regex = Regex::compile(c.pattern, c.case_sensitive);
    ASSERT_TRUE(regex) << c.id;
    SpanList spans;
    ASSERT_FALSE(find_all(regex.value(), c.text, spans)) << c.id;
    EXPECT_EQ(spans, *expected) << c.id << ": " << c.pattern;
    ++compared;
  }
  EXPECT_GT(compared, 100u);
}

// The expressions a register study uses, the costly kinds among them: a
// required character with a bounded width is where the engine skips ahead.
const std::vector<std::pair<std::string, std::vector<std::string>>>& study_patterns() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> patterns = {
      {"QUESTION", {"[^.!?\\n]{1,200}?\\?", "\\b(?:who|what|why)\\b[^.!?\\n]{0,80}\\?"}},
      {"EXCLAMATION", {"[^.!?\\n]{1,100}!"}},
      {"LY_ADVERB", {"\\b(?!(?:only|family|early|apply|supply)\\b)\\w{2,}ly\\b"}},
      {"DOUBLED", {"\\b(?P<w>\\w+)\\s+(?P=w)\\b"}},
      {"PROPER_NOUN", {"(?<=[a-z,;] )[A-Z][a-z]+"}},
      {"SENTENCE", {"[A-Z][^.!?]*[.!?]"}},
      {"PUNCTUATION", {"[;:]", "\\(\\w+\\)", "\\d+(?:\\.\\d+)?%?"}},
      {"NEGATION", {"\\bnot\\b", "n't\\b", "\\bno\\b"}},
      {"QUOTE", {"\"[^\"\\n]{1,60}\"", "«[^»]{0,40}»"}},
      {"EMPTY", {"x*", "\\b"}},
      // A required letter, searched for in both cases where case is ignored
      // (also under an inline flag), and the letters that characters outside
      // ASCII fold to: the Kelvin sign, the long s, the dotted capital I.
      {"LETTER", {"\\b\\w{1,12}ed\\b", "\\b\\w{1,8}(?i:inG)\\b", "(?i:th)[a-z]{0,6}", "[^ \\n]{1,30}Q", "Wh[a-z]{1,3}"}},
      {"FOLDED_LETTER", {"\\d\\s?k", "[^ \\n]{0,3}s\\b", "[^\\n]{0,2}i[^\\n]{0,2}"}},
  };
  return patterns;
}

// A sink that keeps what it is given; the search calls it from its threads
// one at a time.
class CollectingSink : public SearchEvents {
 public:
  void post(SearchNotice notice) override { notices.push_back(std::move(notice)); }
  bool stop_requested() const override { return false; }
  void write_output_line(const std::string& line) override { lines.push_back(line); }
  std::vector<SearchNotice> notices;
  std::vector<std::string> lines;
};

// Prose-like text, made the same on every machine: sentences of common
// words and of the shapes the study patterns look for (-ed, -ly and -ing
// words and the exclusions among them, doubled words, names after a
// lower-case word, quotations, parenthesised words, figures, negations),
// ending in every kind of punctuation, with paragraphs.
std::string made_up_prose(unsigned seed, std::size_t bytes) {
  static const std::vector<std::string> words = {
      "the", "the", "a", "of", "and", "to", "in", "it", "was", "is", "not", "no", "never", "that", "this",
      "report", "family", "only", "early", "apply", "supply", "quickly", "finally", "really", "walked",
      "needed", "wanted", "reading", "testing", "thing", "who", "what", "why", "whom", "isn't", "don't",
      "can't", "Paris", "London", "Mary", "Kelvin", "(see)", "(note)", "42", "3.5%", "17%", "\"so\"",
      "\"quite so\"", "«oui»", "«no»", "so so", "very very", "state-of-the-art", "naïve", "café",
      "rapidly", "she", "he", "said", "asked", "whether", "be", "would", "could", "question"};
  static const std::vector<std::string> ends = {".", ".", ".", "?", "!", "?!", "...", ";", ":"};
  std::mt19937 random(seed);
  const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  std::string text;
  while (text.size() < bytes) {
    const std::size_t length = 3 + random() % 25;
    std::string sentence = pick(words);
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    for (std::size_t w = 1; w < length; ++w) sentence += (random() % 9 == 0 ? ", " : " ") + pick(words);
    text += sentence + pick(ends);
    text += random() % 6 == 0 ? (random() % 3 == 0 ? "\n\n" : "\n") : " ";
  }
  return text;
}

// Prose in several files of several sizes, and a made-up file with accented
// text, CR LF line ends and question marks close together.
std::vector<std::pair<std::string, std::string>> multi_file_corpus(const TempDir& dir) {
  std::vector<std::pair<std::string, std::string>> corpus;
  for (unsigned file = 0; file < 5; ++file) {
    std::string name = "prose-";  // appended piecewise: GCC 12 warns falsely on "x" + std::string
    name += std::to_string(file);
    name += ".txt";
    corpus.emplace_back(name, dir.write(name, made_up_prose(file + 1, 20'000 + file * 40'000)));
  }
  std::string mixed;
  for (int i = 0; i < 300; ++i) {
    mixed += "¿Qué pasó?? Él dijo «no, no» y salió rápidamente!\r\nWho knew? «Ça va?» — "
             "Yes, Paris is big; Paris is old. It isn't so so far!!?\r\n"
             "5 \u212A, Q ſ İstanbul ıI, wHat? THe Wished-for END.\n";
    mixed += std::string(static_cast<std::size_t>(i % 7) * 40, 'a') + "? é?\n";
  }
  corpus.emplace_back("mixed.txt", dir.write("mixed.txt", mixed));
  return corpus;
}

TEST(SearchDifferential, ParallelSearchGivesThePlainLoopsSpansOverAMultiFileCorpus) {
  TempDir dir;
  SearchRequest request;
  request.pattern_set = study_patterns();
  request.corpus = multi_file_corpus(dir);
  for (const bool case_sensitive : {false, true}) {
    request.case_sensitive = case_sensitive;
    request.threads = 4;  // more than the files in flight at times, fewer at others
    CollectingSink sink;
    search_corpus(request, sink);
    ASSERT_TRUE(std::holds_alternative<SearchEnd>(sink.notices.back()));
    ASSERT_EQ(std::get<SearchEnd>(sink.notices.back()).kind, SearchEnd::Kind::completed);

    std::size_t file_index = 0;
    for (const SearchNotice& notice : sink.notices) {
      const auto* finished = std::get_if<FileFinishedNotice>(&notice);
      if (!finished) continue;
      const auto& [name, path] = request.corpus[file_index++];
      ASSERT_EQ(finished->file->file_name, name);
      const std::string& text = finished->file->text->utf8();
      for (const auto& [label, expressions] : request.pattern_set) {
        SpanList expected;
        for (const std::string& expression : expressions) {
          const std::optional<SpanList> spans = plain_loop_spans(expression, case_sensitive, text);
          ASSERT_TRUE(spans) << expression;
          expected.insert(expected.end(), spans->begin(), spans->end());
        }
        EXPECT_EQ(*finished->file->spans.find(label)->get(), expected)
            << name << ", " << label << (case_sensitive ? ", case-sensitive" : "");
      }
    }
    EXPECT_EQ(file_index, request.corpus.size());
  }
}

}  // namespace
}  // namespace quorvel
