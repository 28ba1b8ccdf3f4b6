// Differential and robustness fuzzer for the regular-expression engine.
//
// Each iteration takes an expression, generated from the dialect's grammar
// (half of them shaped as pattern files write them: affix alternations with
// an empty branch, word frames, exclusions by look-ahead, word windows) or
// made by mutating a conformance case, and
//   - translates it; a generated (hence valid) expression that the
//     translator rejects, or a translation PCRE2 refuses for anything but a
//     size limit, is a finding;
//   - lists its matches in a few texts with PCRE2's JIT and with its
//     interpreter under the dialect's iteration rule, and with Regex itself.
//     Regex differing from the interpreter is a finding, and so is the JIT
//     differing from it;
//   - searches the same texts with the one-pass prefilter's candidates, as
//     the corpus search does; a span that differs from the search without
//     them is a finding;
//   - with --python, hands a share of the expressions, texts and Regex's
//     spans to Python 3's re (python_reference.py), the second reference,
//     which runs the original expression and so sees a wrong translation.
// Texts are short random strings, fixed sentences, and windows of the
// prose files given with --text.
// A fixed list of hostile expressions (deep nesting, huge counts, invalid
// UTF-8, odd \N{...} names, 100 KB expressions) runs first. Built with
// AddressSanitizer and UndefinedBehaviorSanitizer by `make fuzz`, any crash
// there ends the run.
//
// Usage: regex_fuzz --iterations N (--seed S | --seeds FIRST-LAST)
//                   [--cases regex-cases.jsonl] [--text FILE]...
//                   [--python PERCENT] [--report-every SECONDS]
// Each seed of a range runs N iterations of its own, so a run stopped at
// seed k resumes with --seeds k-LAST. A line of figures so far is written
// (and flushed) every --report-every seconds (default 60) and after each
// seed, so a stopped run still counts. Exit status 1 when there was a
// finding, here or in Python's re.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <nlohmann/json.hpp>

#include "core/regex/caseless_reference.h"
#include "core/regex/pcre2_handles.h"
#include "core/regex/match_search.h"
#include "core/regex/prefilter.h"
#include "core/regex/regex_engine.h"
#include "core/regex/regex_translator.h"
#include "core/base/text.h"
#include "tests/fuzz/pcre2_size_limits.h"

namespace quorvel {
namespace {

// ---------------------------------------------------------------------------
// Expressions from the grammar

// Letters of linguists' patterns, the case rule's hard cases and a few
// characters with neighbours in other scripts.
const std::vector<std::string> kLiterals = {"a", "e", "i", "n", "g", "d", "s", "t", "x", "I", "İ",
                                            "ı", "é", "θ", "ϑ", "ſ", "K", " ", "-", "ß"};
const std::vector<std::string> kClasses = {"[a-z]", "[^a-z]", "[aeiou]", "[^\\W\\d]", "[x\\s]", "[İı]",
                                           "[Ā-ſ]", "[\\w-]", "[^ng]", "[θϑΘ]", "[.]"};
const std::vector<std::string> kShorthands = {"\\w", "\\W", "\\d", "\\s", "\\S", "."};
const std::vector<std::string> kAnchors = {"\\b", "\\B", "^", "$", "\\A", "\\Z"};

class Generator {
 public:
  explicit Generator(std::mt19937_64& random) : random_(random) {}

  std::string expression() {
    group_closed_.clear();
    std::string text;
    if (chance(10)) text += pick(std::vector<std::string>{"(?i)", "(?m)", "(?s)", "(?a)"});
    return text + (chance(50) ? linguist_sequence(0) : alternation(0));
  }

 private:
  // --- what pattern files contain -----------------------------------------

  std::string linguist_sequence(int depth) {
    std::string text;
    const int pieces = 1 + below(3);
    for (int i = 0; i < pieces; ++i) text += linguist_piece(depth);
    if (chance(60)) text = "\\b" + text + "\\b";
    if (chance(15)) text += '|' + linguist_sequence(depth + 1);
    return text;
  }

  std::string linguist_piece(int depth) {
    static const std::vector<std::string> prefixes = {"un", "re", "mis", "dis", "in", "im", "over", "é", "a"};
    static const std::vector<std::string> suffixes = {"able", "ed", "ing", "s", "es", "ly", "tion", "d", "n't"};
    static const std::vector<std::string> words = {"the", "not", "who", "which", "a", "an", "is", "was",
                                                   "très", "Straße", "naïve", "I"};
    static const std::vector<std::string> stems = {"\\w+", "\\w+?", "\\w*", "\\w{2,}", "\\w{1,3}?",
                                                   "[a-zé]+", "[^\\W\\d]+", "\\S+", ".{2}", "\\d{2,}"};
    static const std::vector<std::string> letter_classes = {
        "[àáâäéèêëíìîïóòôöúùûüçñ]", "[a-zäöüß]", "[^\\W\\d_]", "[aeiouéè]", "[A-ZÉ]", "[^aeiou\\s]"};
    const auto affix_alternation = [&](const std::vector<std::string>& affixes) {
      std::string text = "(?:";
      const int count = 1 + below(4);
      for (int i = 0; i < count; ++i) text += (i ? "|" : "") + pick(affixes);
      if (chance(60)) text += '|';  // the empty branch
      return text + ")" + (chance(20) ? "?" : "");
    };
    switch (below(depth < 2 ? 10 : 7)) {
      case 0: return affix_alternation(prefixes);
      case 1: return affix_alternation(suffixes);
      case 2: return pick(stems);
      case 3: return pick(words) + (chance(20) ? "s?" : "");
      case 4: return pick(letter_classes) + pick(std::vector<std::string>{"", "+", "{2,4}", "*?", "?"});
      case 5: return "(?!" + pick(words) + (chance(50) ? "|" + pick(words) : "") + "\\b)";
      case 6: return "(?<!" + pick(std::vector<std::string>{"not ", "\\bno ", "n't ", "I"}) + ")";
      case 7: return "(?:\\w+\\s+){" + std::to_string(below(2)) + "," + std::to_string(1 + below(3)) + "}" +
                     (chance(30) ? "?" : "");
      case 8: return "(?:" + linguist_piece(depth + 1) + ")" + pick(std::vector<std::string>{"?", "", "+", "{0,2}"});
      default: return pick(std::vector<std::string>{"(?i:", "(?-i:"}) + linguist_piece(depth + 1) + ")";
    }
  }

  // --- the whole grammar --------------------------------------------------

  int below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  const std::string& pick(const std::vector<std::string>& options) {
    return options[static_cast<std::size_t>(below(static_cast<int>(options.size())))];
  }

  std::string alternation(int depth) {
    std::string text = sequence(depth);
    while (chance(25)) {
      text += '|';
      text += sequence(depth);
    }
    return text;
  }

  std::string sequence(int depth) {
    std::string text;
    const int items = 1 + below(4);
    for (int i = 0; i < items; ++i) text += item(depth);
    return text;
  }

  std::string item(int depth) {
    const int kind = below(100);
    if (kind < 8) return pick(kAnchors);
    if (kind < 11) {
      std::vector<std::size_t> closed;
      for (std::size_t i = 0; i < group_closed_.size(); ++i) {
        if (group_closed_[i]) closed.push_back(i + 1);
      }
      if (!closed.empty()) {
        const std::size_t number = closed[static_cast<std::size_t>(below(static_cast<int>(closed.size())))];
        return std::string("\\") + std::to_string(number);
      }
    }
    std::string atom;
    if (kind < 35 && depth < 3) {
      atom = group(depth + 1);
    } else if (kind < 65) {
      atom = pick(kLiterals);
    } else if (kind < 80) {
      atom = pick(kClasses);
    } else {
      atom = pick(kShorthands);
    }
    const bool lookaround = atom.rfind("(?=", 0) == 0 || atom.rfind("(?!", 0) == 0 || atom.rfind("(?<", 0) == 0;
    return chance(lookaround ? 15 : 45) ? atom + quantifier() : atom;
  }

  std::string quantifier() {
    static const std::vector<std::string> counts = {"*", "+", "?", "{2}", "{1,3}", "{,2}", "{2,}", "{0}"};
    std::string text = pick(counts);
    const int mode = below(100);
    if (mode < 30) text += "?";
    else if (mode < 50) text += "+";
    return text;
  }

  std::string group(int depth) {
    const int kind = below(100);
    if (kind < 10) return lookbehind();
    std::string opening;
    bool capturing = false;
    if (kind < 30) {
      opening = "(";
      capturing = true;
    } else if (kind < 50) {
      opening = "(?:";
    } else if (kind < 72) {
      opening = "(?>";
    } else if (kind < 80) {
      opening = "(?=";
    } else if (kind < 86) {
      opening = "(?!";
    } else if (kind < 93) {
      opening = pick(std::vector<std::string>{"(?i:", "(?-i:", "(?s:", "(?m:"});
    } else {
      opening = std::string("(?P<g") + std::to_string(group_closed_.size()) + ">";
      capturing = true;
    }
    const std::size_t number = group_closed_.size();
    if (capturing) group_closed_.push_back(false);
    std::string text = opening + alternation(depth) + ")";
    if (capturing) group_closed_[number] = true;
    return text;
  }

  // One or two alternatives of the same fixed width, without groups.
  std::string lookbehind() {
    const int width = 1 + below(3);
    const auto branch = [&] {
      std::string text;
      for (int i = 0; i < width; ++i) {
        text += chance(60) ? pick(kLiterals) : chance(50) ? pick(kClasses) : pick(kShorthands);
        if (chance(10)) text += std::string("(?!") + pick(kLiterals) + ")" + (chance(50) ? quantifier() : "");
      }
      return text;
    };
    std::string text = chance(70) ? "(?<=" : "(?<!";
    text += branch();
    if (chance(30)) {
      text += '|';
      text += branch();
    }
    return text + ")";
  }

  std::mt19937_64& random_;
  std::vector<bool> group_closed_;  // by group number - 1: may a back-reference name it?
};

// ---------------------------------------------------------------------------
// Mutations of conformance cases

const std::vector<std::string> kTokens = {"(?>", "(", "(?:", ")", "+?", "++", "*?", "*+", "?", "|", "\\b",
                                          "[a-z]", "i", "İ", "ı", "ϑ", "\\1", "{2,}", "{,3}?", ".", "\\w+?",
                                          "(?=", "(?<=a)", "$", "^", "\\", "[", "]", "{", "}", "\xff"};

std::string mutate(std::string expression, std::mt19937_64& random) {
  const auto below = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
  const int mutations = 1 + static_cast<int>(below(3));
  for (int m = 0; m < mutations; ++m) {
    const std::size_t at = below(expression.size() + 1);
    switch (below(6)) {
      case 0: expression.insert(at, kTokens[below(kTokens.size())]); break;
      case 1: expression.erase(at, 1 + below(3)); break;
      case 2: expression = "(?>" + expression + ")"; break;
      case 3: expression = "(?:" + expression + ")" + (below(2) ? "++" : "+?"); break;
      case 4: expression.insert(at, expression.substr(below(expression.size()), 1 + below(4))); break;
      default:
        if (!expression.empty()) expression[below(expression.size())] = static_cast<char>(below(256));
        break;
    }
  }
  return expression;
}

struct Case {
  std::string pattern;
  std::string text;
};

std::vector<Case> load_cases(const std::string& path) {
  std::vector<Case> cases;
  if (path.empty()) return cases;
  std::ifstream in(path);
  if (!in) {
    std::cerr << "cannot open " << path << '\n';
    std::exit(2);
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const nlohmann::json json = nlohmann::json::parse(line);
    cases.push_back({json.at("pattern").get<std::string>(), json.at("text").get<std::string>()});
  }
  return cases;
}

// ---------------------------------------------------------------------------
// Texts

const std::vector<std::string> kRealTexts = {
    "sleeping walking running",
    "It was jumped.",
    "aab",
    "İSTANBUL istanbul Istanbul ıstanbul DİYARBAKIR diyarbakır",
    "The quick brown fox jumps over the lazy dog.\nTHE END, the end.",
    "θ Θ ϑ ϴ ſ s S K k ß ẞ",
    "",
};

// Stretches of real prose: a window of one of the files given with --text,
// 20 to 300 bytes cut at character boundaries.
class ProseTexts {
 public:
  explicit ProseTexts(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      std::ifstream in(path, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.good() && !in.eof()) {
        std::cerr << "cannot read " << path << '\n';
        std::exit(2);
      }
      if (find_invalid_utf8(text)) {
        std::cerr << path << " is not valid UTF-8\n";
        std::exit(2);
      }
      if (!text.empty()) files_.push_back(std::move(text));
    }
  }

  bool empty() const { return files_.empty(); }

  std::string window(std::mt19937_64& random) const {
    const std::string& file = files_[random() % files_.size()];
    const auto boundary = [&](std::size_t at) {
      while (at < file.size() && (static_cast<unsigned char>(file[at]) & 0xC0) == 0x80) ++at;
      return std::min(at, file.size());
    };
    const std::size_t start = boundary(random() % file.size());
    const std::size_t end = boundary(start + 20 + random() % 280);
    return file.substr(start, end - start);
  }

 private:
  std::vector<std::string> files_;
};

std::string random_text(std::mt19937_64& random) {
  static const std::vector<std::string> pieces = {"a", "e", "i", "n", "g", "d", "s", "x", "I", "İ", "ı",
                                                  "θ", "ϑ", "ϴ", " ", "\n", "_", "1", "ing", "ed", "é"};
  std::string text;
  const std::size_t length = random() % 24;
  for (std::size_t i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
  return text;
}

// ---------------------------------------------------------------------------
// Matching with PCRE2 directly

using pcre2::Code;

struct Compiled {
  Code code;
  int error = 0;
};

Compiled compile_translation(const TranslatedPattern& pattern) {
  pcre2::CompileContext context(pcre2_compile_context_create(nullptr));
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  Compiled compiled;
  PCRE2_SIZE offset = 0;
  compiled.code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.pcre2_pattern.data()),
                                    pattern.pcre2_pattern.size(),
                                    PCRE2_UTF | PCRE2_UCP | PCRE2_NO_UTF_CHECK | pattern.pcre2_options,
                                    &compiled.error, &offset, context.get()));
  return compiled;
}

// Every match under the dialect's iteration rule, in byte offsets, or
// nothing when a match attempt hit an engine limit (JIT and interpreter
// count their limits differently, so such texts are not compared).
std::optional<SpanList> all_matches(const pcre2_code* code, std::string_view text, bool jit) {
  pcre2::MatchData data(pcre2_match_data_create(1, nullptr));
  pcre2::MatchContext context(pcre2_match_context_create(nullptr));
  pcre2_set_callout(context.get(), compare_caseless_reference, nullptr);
  const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  SpanList spans;
  std::size_t start = 0;
  std::uint32_t options = PCRE2_NO_UTF_CHECK;
  while (start <= text.size()) {
    // pcre2_match itself takes the JIT when the code has been JIT-compiled.
    const int rc = jit ? pcre2_jit_match(code, subject, text.size(), start, options, data.get(), context.get())
                       : pcre2_match(code, subject, text.size(), start, options | PCRE2_NO_JIT, data.get(),
                                     context.get());
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) return std::nullopt;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    spans.push_back({static_cast<std::uint32_t>(ovector[0]), static_cast<std::uint32_t>(ovector[1])});
    options = PCRE2_NO_UTF_CHECK | (ovector[0] == ovector[1] ? PCRE2_NOTEMPTY_ATSTART : 0u);
    start = ovector[1];
  }
  return spans;
}

SpanList in_code_points(const SpanList& byte_spans, std::string_view text) {
  SpanList spans;
  for (const MatchSpan& span : byte_spans) {
    spans.push_back({static_cast<std::uint32_t>(count_code_points(text.substr(0, span.start))),
                     static_cast<std::uint32_t>(count_code_points(text.substr(0, span.end)))});
  }
  return spans;
}

std::string describe(const SpanList& spans) {
  std::string text = "[";
  for (const MatchSpan& span : spans) {
    text += '[';
    text += std::to_string(span.start);
    text += ',';
    text += std::to_string(span.end);
    text += ']';
  }
  return text + "]";
}

std::string describe_ends(const MatchEndCandidates& candidates) {
  std::string text = "[";
  for (const std::uint32_t end : candidates.ends) text += (text.size() > 1 ? "," : "") + std::to_string(end);
  return text + "] widest " + std::to_string(candidates.max_match_bytes) + " bytes, " +
         std::to_string(candidates.max_match_code_points) + " characters";
}

// ---------------------------------------------------------------------------
// Python 3's re as the second reference

// Feeds python_reference.py through a pipe, one JSON line a case; it prints
// its own findings and summary and tells by its exit status whether it
// found a difference.
class PythonReference {
 public:
  explicit PythonReference(int share_percent) : share_percent_(share_percent) {
    std::cout.flush();
    const std::string command = std::string("python3 ") + QUORVEL_FUZZ_DIR + "/python_reference.py";
    pipe_.reset(popen(command.c_str(), "w"));
    if (!pipe_) {
      std::cerr << "cannot run " << command << '\n';
      std::exit(2);
    }
  }

  bool takes(std::mt19937_64& random) const { return static_cast<int>(random() % 100) < share_percent_; }

  void offer(std::string_view expression, std::string_view text, bool case_sensitive, const SpanList& spans) {
    nlohmann::json json_spans = nlohmann::json::array();
    for (const MatchSpan& span : spans) json_spans.push_back({span.start, span.end});
    const nlohmann::json json = {
        {"expression", expression}, {"text", text}, {"case_sensitive", case_sensitive}, {"spans", json_spans}};
    const std::string line = json.dump() + '\n';
    std::fwrite(line.data(), 1, line.size(), pipe_.get());
  }

  // Waits for Python's verdict: true when it found no difference.
  bool finish() {
    const int status = pclose(pipe_.release());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  struct PipeCloser {
    void operator()(FILE* pipe) const { pclose(pipe); }
  };
  int share_percent_;
  std::unique_ptr<FILE, PipeCloser> pipe_;
};

// ---------------------------------------------------------------------------
// The run

struct Tally {
  long iterations = 0;
  long expressions_valid = 0;
  long comparisons = 0;
  long findings = 0;
  long size_limits = 0;
  long prefilter_served = 0;       // expressions the prefilter took
  long prefilter_comparisons = 0;  // texts it gave candidates for
};

// One line of figures, the same at every report and at the end.
void print_figures(const char* heading, const Tally& tally) {
  std::cout << heading << ": iterations " << tally.iterations << ", valid compilations " << tally.expressions_valid
            << ", span comparisons " << tally.comparisons << ", prefilter served " << tally.prefilter_served
            << ", prefilter comparisons " << tally.prefilter_comparisons << ", size limits " << tally.size_limits
            << ", findings " << tally.findings << std::endl;
}

void report(Tally& tally, const std::string& what, std::string_view expression, std::string_view text,
            const std::string& detail) {
  ++tally.findings;
  if (tally.findings > 50) return;
  const nlohmann::json json = {{"finding", what}, {"expression", expression}, {"text", text}, {"detail", detail}};
  std::cout << json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void check(std::string_view expression, bool must_be_valid, const std::vector<std::string>& texts,
           Tally& tally, PythonReference* python = nullptr) {
  for (const bool case_sensitive : {false, true}) {
    const Result<TranslatedPattern> translated = translate_expression(expression, case_sensitive);
    if (!translated) {
      if (must_be_valid) report(tally, "valid expression rejected", expression, "", translated.failure());
      return;  // rejected the same way in both modes
    }
    const Compiled compiled = compile_translation(translated.value());
    if (!compiled.code) {
      if (is_size_limit(compiled.error)) {
        ++tally.size_limits;
      } else {
        report(tally, "translation refused by PCRE2", expression, "",
               translated.value().pcre2_pattern + " error " + std::to_string(compiled.error));
      }
      return;
    }
    ++tally.expressions_valid;
    const bool jit = pcre2_jit_compile(compiled.code.get(), PCRE2_JIT_COMPLETE) == 0;
    Result<Regex> regex = Regex::compile(expression, case_sensitive);
    if (!regex) {
      report(tally, "Regex refused what PCRE2 compiled", expression, "", regex.failure());
      return;
    }
    // The search builds one prefilter for the whole set; here the set is
    // this one expression.
    const Prefilter prefilter = Prefilter::build({expression}, case_sensitive);
    if (prefilter.serves(0)) ++tally.prefilter_served;
    for (const std::string& text : texts) {
      const std::optional<SpanList> interpreted = all_matches(compiled.code.get(), text, false);
      if (!interpreted) continue;
      ++tally.comparisons;
      const SpanList expected = in_code_points(*interpreted, text);
      SpanList spans;
      if (find_all(regex.value(), text, spans)) continue;  // a limit: reported, not wrong
      if (std::optional<MatchEndCandidates> candidates = prefilter.scan(text).front()) {
        ++tally.prefilter_comparisons;
        SpanList prefiltered;
        SpanCollector collector(prefiltered);
        TextSearchOptions options;
        options.candidates = &*candidates;
        const TextSearchEnd end = search_text(regex.value(), text, collector, options);
        if (!end.failure && prefiltered != spans) {
          report(tally, "the prefilter changes the spans", expression, text,
                 "prefilter " + describe(prefiltered) + " plain " + describe(spans) + " pcre2 " +
                     translated.value().pcre2_pattern + (case_sensitive ? "" : " (caseless)") +
                     " candidate ends " + describe_ends(*candidates));
        }
      }
      if (python) python->offer(expression, text, case_sensitive, spans);
      if (spans != expected) {
        report(tally, "Regex differs from the interpreter", expression, text,
               "regex " + describe(spans) + " interpreter " + describe(expected) + " pcre2 " +
                   translated.value().pcre2_pattern + (case_sensitive ? "" : " (caseless)"));
      }
      if (!jit) continue;
      const std::optional<SpanList> jitted = all_matches(compiled.code.get(), text, true);
      if (!jitted || *jitted == *interpreted) continue;
      report(tally, "JIT differs from the interpreter", expression, text,
             "jit " + describe(in_code_points(*jitted, text)) + " interpreter " + describe(expected));
    }
  }
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

std::vector<std::string> hostile_expressions() {
  std::string long_class = "[";
  for (char32_t c = 0x100; c < 0x100 + 20000; ++c) append_utf8(long_class, c);
  long_class += "]";
  return {
      repeated("(", 8100), repeated("(?:", 8100), repeated(")", 8100),
      repeated("(", kMaxGroupNesting) + repeated(")", kMaxGroupNesting),
      repeated("(", kMaxGroupNesting + 1) + repeated(")", kMaxGroupNesting + 1),
      repeated("(?<=", 300) + "a" + repeated(")", 300), "(?<=(?<=(?<=a)b)c)d",
      repeated("(?i:", kMaxGroupNesting) + "[^a-z]++" + repeated(")++", kMaxGroupNesting),
      repeated("(?>", kMaxGroupNesting) + "\\b" + repeated(")*+", kMaxGroupNesting),
      repeated("(?>", kMaxGroupNesting) + "[^a-z]++" + repeated(")++", kMaxGroupNesting), "a{65535}{65535}",
      "(a{65535}){65535}",
      "(?:a{1000}){1000}", "a{99999999999999999999}", "a{2,1}", long_class, "[^" + long_class.substr(1),
      "\xff", "a\xc3(", "\xe2\x82", "[\xed\xa0\x80]", "\\N{}", "\\N{LATIN SMALL LETTER A",
      "\\N{latin small letter a}", "\\N{ LATIN SMALL LETTER A }", "\\N{\xff}", "\\N{" + repeated("A", 10000) + "}",
      "\\N{U+0041}", "\\N{LINE FEED}", repeated("(a)", 10000), repeated("(a)", 70000), "(a)\\99",
      "(?P<" + repeated("n", 5000) + ">a)", repeated("a", 100000), repeated("a|", 50000) + "b",
      repeated("\\w+?", 20000), repeated("[a-z]", 20000), "\\U0010FFFF\\U00110000", "\\uD800",
      "[\\uD800-\\uDFFF]", "[\\x00-\\U0010FFFF]", repeated("x*", 30000), "(?x)" + repeated("# c\n", 20000),
  };
}

struct RunOptions {
  long iterations = 1000;  // per seed
  std::uint64_t first_seed = 1;
  std::uint64_t last_seed = 1;
  long report_seconds = 60;
  std::string cases_path;
  std::vector<std::string> text_paths;
  int python_share_percent = 0;  // 0: no Python reference
};

int run(const RunOptions& options) {
  const std::vector<Case> cases = load_cases(options.cases_path);
  const ProseTexts prose(options.text_paths);
  std::optional<PythonReference> python;
  if (options.python_share_percent > 0) python.emplace(options.python_share_percent);
  Tally tally;
  for (const std::string& expression : hostile_expressions()) check(expression, false, {"aaa İi"}, tally);
  using Clock = std::chrono::steady_clock;
  Clock::time_point next_report = Clock::now() + std::chrono::seconds(options.report_seconds);
  for (std::uint64_t seed = options.first_seed; seed <= options.last_seed; ++seed) {
    std::mt19937_64 random(seed);
    Generator generator(random);
    for (long i = 0; i < options.iterations; ++i) {
      ++tally.iterations;
      std::vector<std::string> texts = {kRealTexts[random() % kRealTexts.size()], random_text(random),
                                        random_text(random)};
      if (!prose.empty()) texts.push_back(prose.window(random));
      PythonReference* reference = python && python->takes(random) ? &*python : nullptr;
      if (!cases.empty() && random() % 3 == 0) {
        const Case& base = cases[random() % cases.size()];
        texts.push_back(base.text);
        check(mutate(base.pattern, random), false, texts, tally, reference);
      } else {
        check(generator.expression(), true, texts, tally, reference);
      }
      if (Clock::now() >= next_report) {
        next_report = Clock::now() + std::chrono::seconds(options.report_seconds);
        print_figures(("so far, in seed " + std::to_string(seed)).c_str(), tally);
      }
    }
    print_figures(("seed " + std::to_string(seed) + " done").c_str(), tally);
  }
  print_figures("total", tally);
  const bool python_agrees = !python || python->finish();
  return tally.findings == 0 && python_agrees ? 0 : 1;
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  quorvel::RunOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--iterations") {
      options.iterations = std::atol(argv[i + 1]);
    } else if (option == "--seed") {
      options.first_seed = options.last_seed = std::strtoull(argv[i + 1], nullptr, 10);
    } else if (option == "--seeds") {
      // FIRST-LAST, both included.
      char* dash = nullptr;
      options.first_seed = std::strtoull(argv[i + 1], &dash, 10);
      if (*dash != '-') {
        std::cerr << "--seeds wants FIRST-LAST\n";
        return 2;
      }
      options.last_seed = std::strtoull(dash + 1, nullptr, 10);
      if (options.last_seed < options.first_seed) {
        std::cerr << "--seeds: LAST is before FIRST\n";
        return 2;
      }
    } else if (option == "--report-every") {
      options.report_seconds = std::max(1L, std::atol(argv[i + 1]));
    } else if (option == "--cases") {
      options.cases_path = argv[i + 1];
    } else if (option == "--text") {
      options.text_paths.push_back(argv[i + 1]);
    } else if (option == "--python") {
      options.python_share_percent = std::atoi(argv[i + 1]);
    } else {
      std::cerr << "unknown option " << option << '\n';
      return 2;
    }
  }
  return quorvel::run(options);
}
