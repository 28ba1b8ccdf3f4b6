// Writes core/base/word_characters_table.inc to standard output: which code
// points are word characters (letters, numbers, "_") and which are marks, in
// the Unicode version of the PCRE2 the program matches with, so that tokens
// and the dialect's \w agree; and every code point's simple lowercase, from
// ICU where ICU knows the code point and otherwise from PCRE2's caseless
// pairs (ICU 72 knows Unicode 15, PCRE2 10.46 Unicode 16).
//
// Built and run by scripts/generate-word-characters.
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// An expression that must match a whole one-code-point subject.
class Property {
 public:
  explicit Property(const std::string& expression) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                          PCRE2_UTF | PCRE2_UCP | PCRE2_ANCHORED | PCRE2_ENDANCHORED, &error, &offset, nullptr);
    if (code_ == nullptr) {
      std::fprintf(stderr, "cannot compile %s\n", expression.c_str());
      std::exit(1);
    }
    data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
  }
  ~Property() {
    pcre2_match_data_free(data_);
    pcre2_code_free(code_);
  }
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

  bool holds(char32_t c) const {
    const std::string subject = utf8_of(c);
    return pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data_, nullptr) >= 0;
  }

 private:
  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
};

struct Range {
  char32_t first, last;
};

std::vector<Range> ranges_where(const Property& property) {
  std::vector<Range> ranges;
  for (char32_t c = 0; c <= kLastCodePoint; ++c) {
    if (is_surrogate(c) || !property.holds(c)) continue;
    if (!ranges.empty() && ranges.back().last + 1 == c) {
      ranges.back().last = c;
    } else {
      ranges.push_back({c, c});
    }
  }
  return ranges;
}

char32_t simple_lowercase(char32_t c, const Property& upper_or_title, const std::vector<char32_t>& lowercase_letters) {
  if (u_charType(static_cast<UChar32>(c)) != U_UNASSIGNED) return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  if (!upper_or_title.holds(c)) return c;
  char caseless[32];
  std::snprintf(caseless, sizeof caseless, "(?i)\\x{%X}", static_cast<unsigned>(c));
  const Property same_ignoring_case(caseless);
  std::vector<char32_t> partners;
  for (const char32_t lower : lowercase_letters) {
    if (same_ignoring_case.holds(lower)) partners.push_back(lower);
  }
  if (partners.size() > 1) {
    std::fprintf(stderr, "U+%04X has %zu lowercase partners\n", static_cast<unsigned>(c), partners.size());
    std::exit(1);
  }
  return partners.empty() ? c : partners.front();
}

// A run of code points first, first + step, ..., last that each map to
// itself + delta.
struct LowercaseRun {
  char32_t first, last, step;
  long delta;
};

std::vector<LowercaseRun> lowercase_runs() {
  const Property upper_or_title("[\\p{Lu}\\p{Lt}]");
  const Property lowercase_letter("\\p{Ll}");
  std::vector<char32_t> lowercase_letters;
  for (char32_t c = 0; c <= kLastCodePoint; ++c) {
    if (!is_surrogate(c) && lowercase_letter.holds(c)) lowercase_letters.push_back(c);
  }
  std::vector<LowercaseRun> runs;
  for (char32_t c = 0; c <= kLastCodePoint; ++c) {
    if (is_surrogate(c)) continue;
    const char32_t lower = simple_lowercase(c, upper_or_title, lowercase_letters);
    if (lower == c) continue;
    const long delta = static_cast<long>(lower) - static_cast<long>(c);
    if (!runs.empty()) {
      LowercaseRun& run = runs.back();
      const bool single = run.first == run.last;
      const char32_t gap = c - run.last;
      if (run.delta == delta && ((single && gap <= 2) || (!single && gap == run.step))) {
        run.step = gap;
        run.last = c;
        continue;
      }
    }
    runs.push_back({c, c, 1, delta});
  }
  return runs;
}

void print_ranges(const char* name, const std::vector<Range>& ranges) {
  std::printf("inline constexpr CodePointRange %s[] = {\n", name);
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    std::printf("%s{0x%04X, 0x%04X},%s", i % 4 == 0 ? "    " : " ", static_cast<unsigned>(ranges[i].first),
                static_cast<unsigned>(ranges[i].last), i % 4 == 3 || i + 1 == ranges.size() ? "\n" : "");
  }
  std::printf("};\n\n");
}

}  // namespace

int main() {
  char pcre2_unicode[32] = {};
  pcre2_config(PCRE2_CONFIG_UNICODE_VERSION, pcre2_unicode);
  UVersionInfo icu_version;
  u_getVersion(icu_version);
  char icu_text[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(icu_version, icu_text);

  std::printf(
      "// Generated by scripts/generate-word-characters from PCRE2 %d.%d (Unicode %s) and\n"
      "// ICU %s: do not edit. Included by word_characters.cpp alone.\n\n",
      PCRE2_MAJOR, PCRE2_MINOR, pcre2_unicode, icu_text);
  std::printf("inline constexpr const char* kWordCharactersUnicodeVersion = \"%s\";\n\n", pcre2_unicode);
  std::printf("// Letters (L), numbers (N) and \"_\".\n");
  print_ranges("kWordRanges", ranges_where(Property("[\\p{L}\\p{N}_]")));
  std::printf("// Marks (M).\n");
  print_ranges("kMarkRanges", ranges_where(Property("\\p{M}")));

  std::printf("// Simple lowercase: from first to last, every step-th code point maps to\n"
              "// itself + delta; every other code point maps to itself.\n");
  std::printf("inline constexpr LowercaseRun kLowercaseRuns[] = {\n");
  for (const LowercaseRun& run : lowercase_runs()) {
    std::printf("    {0x%04X, 0x%04X, %u, %ld},\n", static_cast<unsigned>(run.first), static_cast<unsigned>(run.last),
                static_cast<unsigned>(run.step), run.delta);
  }
  std::printf("};\n");
  return 0;
}
