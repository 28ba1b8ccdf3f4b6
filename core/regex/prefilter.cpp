#include "core/regex/prefilter.h"

#include <hs/hs.h>
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <bitset>
#include <cctype>
#include <limits>
#include <new>
#include <string>

#include "core/base/text.h"
#include "core/base/unbounded.h"
#include "core/regex/regex_translator.h"

namespace quorvel {

namespace {

// A match wider than this gains little from a candidate end: the walk back
// from each end would cover most of the text.
constexpr unsigned kMaxMatchBytes = 4096;

// Vectorscan compiles about a millisecond an expression, and a set that it
// refuses again and again costs a compile each time: the expressions after
// this many served ones go the plain way, and so does the whole set after
// this many refusals.
constexpr std::size_t kMostServedExpressions = 1000;
constexpr int kMostCompiles = 5;

// Vectorscan's compiler recurses over a pattern's groups and may take long
// over a long one: what is longer or deeper than this goes the plain way
// without being offered to it.
constexpr std::size_t kMaxPatternBytes = 4096;
constexpr int kMaxGroupDepth = 12;

// More candidate ends than one per this many bytes and the confirmations
// cost more than PCRE2's own walk: the expression goes the plain way.
constexpr std::size_t kBytesPerCandidate = 64;
constexpr std::size_t kCandidatesAlwaysKept = 1024;

// ---------------------------------------------------------------------------
// Characters Vectorscan does not know as PCRE2 does

// Vectorscan 5.4.9's letters, numbers and case pairs are Unicode 7.0's; the
// dialect's are PCRE2's, of Unicode 16. A letter, number or cased character
// assigned since, or not assigned at all in the ICU this program links
// (which PCRE2 may know), may be a word character or have a case partner
// for PCRE2 and not for Vectorscan. A few older characters changed their
// category since (New Tai Lue's vowel signs, two Mongolian letters, two
// Vedic signs); the prefilter tests compare both engines over every code
// point.
class UnknownCharacters {
 public:
  static const UnknownCharacters& get() {
    static const UnknownCharacters characters;
    return characters;
  }

  bool contains(char32_t c) const { return c <= kMaxCodePoint && unknown_[c]; }

  bool any_in(char32_t first, char32_t last) const {
    if (first > last) return false;
    const auto from = std::lower_bound(list_.begin(), list_.end(), first);
    return from != list_.end() && *from <= last;
  }

 private:
  static constexpr char32_t kMaxCodePoint = 0x10FFFF;

  UnknownCharacters() : unknown_(kMaxCodePoint + 1, false) {
    for (char32_t c = 0x80; c <= kMaxCodePoint; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      UVersionInfo age;
      u_charAge(static_cast<UChar32>(c), age);
      const bool unassigned = age[0] == 0;
      const bool since_unicode_7 = age[0] > 7 || (age[0] == 7 && age[1] > 0);
      if (unassigned || (since_unicode_7 && matters_to_matching(c))) unknown_[c] = true;
    }
    for (const auto& [first, last] : kChangedSinceUnicode7) {
      for (char32_t c = first; c <= last; ++c) unknown_[c] = true;
    }
    for (char32_t c = 0; c <= kMaxCodePoint; ++c) {
      if (unknown_[c]) list_.push_back(c);
    }
  }

  static bool matters_to_matching(char32_t c) {
    const auto code_point = static_cast<UChar32>(c);
    const std::int32_t category = u_charType(code_point);
    const bool letter_or_number = (U_GET_GC_MASK(code_point) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
    const bool cased = u_tolower(code_point) != code_point || u_toupper(code_point) != code_point ||
                       u_foldCase(code_point, U_FOLD_CASE_DEFAULT) != code_point;
    return letter_or_number || cased || category == U_NON_SPACING_MARK;
  }

  static constexpr std::pair<char32_t, char32_t> kChangedSinceUnicode7[] = {
      {0x1885, 0x1886}, {0x19B0, 0x19C0}, {0x19C8, 0x19C9}, {0x1CF2, 0x1CF3}};

  std::vector<bool> unknown_;
  std::vector<char32_t> list_;  // ascending
};

bool holds_unknown_character(std::string_view text) {
  const UnknownCharacters& unknown = UnknownCharacters::get();
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      ++at;
      continue;
    }
    if (unknown.contains(next_code_point(text, at))) return true;
  }
  return false;
}

// Whether a translated pattern names, as a literal, an escape or inside a
// range, a character Vectorscan does not know. A "-" between two characters
// is read as a range wherever it stands, which only ever says yes more
// often.
bool names_unknown_character(std::string_view pattern) {
  const UnknownCharacters& unknown = UnknownCharacters::get();
  std::size_t at = 0;
  // The character at `at`, advancing past it; nullopt for other syntax.
  const auto character = [&]() -> std::optional<char32_t> {
    if (at >= pattern.size()) return std::nullopt;
    if (pattern.compare(at, 3, "\\x{") == 0) {
      const std::size_t close = pattern.find('}', at);
      if (close == std::string_view::npos) return std::nullopt;
      const std::string digits(pattern.substr(at + 3, close - at - 3));
      at = close + 1;
      return static_cast<char32_t>(std::stoul(digits, nullptr, 16));
    }
    const auto byte = static_cast<unsigned char>(pattern[at]);
    if (byte == '\\') {
      at += 2;
      return std::nullopt;
    }
    return next_code_point(pattern, at);
  };
  std::optional<char32_t> previous;
  while (at < pattern.size()) {
    if (previous && pattern[at] == '-' && at + 1 < pattern.size()) {
      ++at;
      if (const std::optional<char32_t> last = character(); last) {
        if (unknown.any_in(*previous, *last)) return true;
        previous = last;
        continue;
      }
    }
    previous = character();
    if (previous && unknown.contains(*previous)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Vectorscan handles

struct DatabaseFree {
  void operator()(hs_database_t* database) const { hs_free_database(database); }
};
struct ScratchFree {
  void operator()(hs_scratch_t* scratch) const { hs_free_scratch(scratch); }
};
struct CompileErrorFree {
  void operator()(hs_compile_error_t* error) const { hs_free_compile_error(error); }
};
struct ExpressionInfoFree {
  void operator()(hs_expr_info_t* info) const { std::free(info); }
};

// ---------------------------------------------------------------------------
// Which of Vectorscan's scanners

// Vectorscan 5.4.9 carries one scanner per instruction set and picks the
// widest the processor has. Its AVX-512 scanner loses match ends, up to a
// few hundred bytes before the text's end, and its AVX2 scanner loses ends
// at the text's very end; which ones depends on where the text lies against
// a 64-byte boundary, so the same text may lose an end in one buffer and not
// in another. The SSE4.2 scanner reports them all (the prefilter tests put a
// text at every such offset), so the database is built for it and scanned
// with it wherever the library would pick a wider one. The library exports
// each scanner under its own name; the declarations are weak, so a library
// built for one instruction set only leaves them null.
//
// Every scanner of that version also aborts the program (a fortified
// snprintf of the scanned stretch into a 255-byte buffer, left in its
// two-byte skip loop) when that loop is handed more than 254 bytes at once,
// as it is for t\W{0,8}ss over a long text. So the text is handed over as a
// stream in pieces no longer than that; a stream reports the same ends as
// one block.
extern "C" {
hs_error_t corei7_hs_open_stream(const hs_database_t* database, unsigned flags, hs_stream_t** stream)
    __attribute__((weak));
hs_error_t corei7_hs_scan_stream(hs_stream_t* stream, const char* data, unsigned length, unsigned flags,
                                 hs_scratch_t* scratch, match_event_handler on_match, void* context)
    __attribute__((weak));
hs_error_t corei7_hs_close_stream(hs_stream_t* stream, hs_scratch_t* scratch, match_event_handler on_match,
                                  void* context) __attribute__((weak));
}

constexpr std::size_t kStreamPieceBytes = 254;

// The three calls of one scanner.
struct Scanner {
  decltype(&hs_open_stream) open;
  decltype(&hs_scan_stream) scan;
  decltype(&hs_close_stream) close;
};

// The scanner that reports every end on this processor, or nullopt where
// the library would pick a lossy one and offers no other.
std::optional<Scanner> exact_scanner() {
  // Without AVX2 the library picks SSE4.2 or older itself.
  if (!__builtin_cpu_supports("avx2")) return Scanner{hs_open_stream, hs_scan_stream, hs_close_stream};
  if (!corei7_hs_open_stream || !corei7_hs_scan_stream || !corei7_hs_close_stream) return std::nullopt;
  return Scanner{corei7_hs_open_stream, corei7_hs_scan_stream, corei7_hs_close_stream};
}

// The platform the SSE4.2 scanner runs: the processor's, without the wider
// instruction sets (their engines are for the wider scanners).
hs_platform_info_t sse_platform() {
  hs_platform_info_t platform{};
  hs_populate_platform(&platform);
  platform.cpu_features = 0;
  return platform;
}

// Vectorscan flags for a translated pattern, or nullopt where its options
// hold something the prefilter does not map.
std::optional<unsigned> vectorscan_flags(std::uint32_t pcre2_options) {
  // ^ under the alternative circumflex rule and the options that only
  // change PCRE2's own optimisations leave the set of matches a superset.
  constexpr std::uint32_t kIgnored = PCRE2_ALT_CIRCUMFLEX | PCRE2_NO_AUTO_POSSESS | PCRE2_NO_START_OPTIMIZE |
                                     PCRE2_NO_DOTSTAR_ANCHOR | PCRE2_DOLLAR_ENDONLY;
  unsigned flags = HS_FLAG_PREFILTER | HS_FLAG_UTF8 | HS_FLAG_UCP;
  if (pcre2_options & PCRE2_CASELESS) flags |= HS_FLAG_CASELESS;
  if (pcre2_options & PCRE2_MULTILINE) flags |= HS_FLAG_MULTILINE;
  if (pcre2_options & PCRE2_DOTALL) flags |= HS_FLAG_DOTALL;
  if (pcre2_options & ~(kIgnored | PCRE2_CASELESS | PCRE2_MULTILINE | PCRE2_DOTALL)) return std::nullopt;
  return flags;
}

bool may_fold_case(const TranslatedPattern& pattern) {
  return (pattern.pcre2_options & PCRE2_CASELESS) != 0 || pattern.pcre2_pattern.find("(?i") != std::string::npos;
}

int group_depth(std::string_view pattern) {
  int depth = 0;
  int deepest = 0;
  bool in_class = false;
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    const char c = pattern[at];
    if (c == '\\') {
      ++at;
    } else if (in_class) {
      in_class = c != ']';
    } else if (c == '[') {
      in_class = true;
      if (at + 1 < pattern.size() && pattern[at + 1] == '^') ++at;
      if (at + 1 < pattern.size() && pattern[at + 1] == ']') ++at;  // a ] first in a class is itself
    } else if (c == '(') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ')') {
      --depth;
    }
  }
  return deepest;
}

bool has_back_reference(std::string_view pattern) {
  for (const std::string_view reference : {"\\g", "\\k", "(?P=", "\\1", "\\2", "\\3", "\\4", "\\5", "\\6", "\\7",
                                           "\\8", "\\9"}) {
    if (pattern.find(reference) != std::string_view::npos) return true;
  }
  return false;
}

// What one escape or literal of a translated pattern stands for, as far as
// separators go: separators are ASCII characters other than letters, so
// neither \\p{L} nor case folding reaches them.
struct PatternItem {
  enum class Kind {
    character,  // the one character
    digits,     // \\d, \\p{N}: the ASCII digits among the separators
    nothing,    // \\p{L}, an anchor: no separator
    unknown     // anything else: it may stand for every separator
  } kind;
  char32_t character = 0;

  bool holds(char32_t separator) const {
    switch (kind) {
      case Kind::character: return character == separator;
      case Kind::digits: return separator >= '0' && separator <= '9';
      case Kind::nothing: return false;
      case Kind::unknown: return true;
    }
    return true;
  }
};

// Reads the escape or literal at `at` and advances past it.
PatternItem read_item(std::string_view pattern, std::size_t& at, bool in_class) {
  using Kind = PatternItem::Kind;
  if (pattern[at] != '\\') return {Kind::character, next_code_point(pattern, at)};
  if (at + 1 >= pattern.size()) return {Kind::unknown};
  const char escaped = pattern[at + 1];
  if (escaped == 'x' && at + 2 < pattern.size() && pattern[at + 2] == '{') {
    const std::size_t close = pattern.find('}', at);
    if (close == std::string_view::npos || close == at + 3) return {Kind::unknown};
    const std::string digits(pattern.substr(at + 3, close - at - 3));
    at = close + 1;
    return {Kind::character, static_cast<char32_t>(std::stoul(digits, nullptr, 16))};
  }
  if (pattern.compare(at, 5, "\\p{L}") == 0) {
    at += 5;
    return {Kind::nothing};
  }
  if (pattern.compare(at, 5, "\\p{N}") == 0) {
    at += 5;
    return {Kind::digits};
  }
  at += 2;
  if (escaped == 'd') return {Kind::digits};
  if (!in_class && std::string_view("bBAzZG").find(escaped) != std::string_view::npos) return {Kind::nothing};
  if (static_cast<unsigned char>(escaped) < 0x80 && !std::isalnum(static_cast<unsigned char>(escaped))) {
    return {Kind::character, static_cast<char32_t>(escaped)};  // escaped punctuation is itself
  }
  return {Kind::unknown};
}

// The length of the counted repeat ({2}, {1,3}, {2,}, {,2}) text starts
// with, or 0 where it starts with something else.
std::size_t counted_repeat_length(std::string_view text) {
  std::size_t at = 1;
  while (at < text.size() && (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == ',')) ++at;
  return at > 1 && at < text.size() && text[at] == '}' ? at + 1 : 0;
}

// Whether some group of the pattern names the option letter among its
// settings ((?s), (?is:...), (?-s)...): read as set wherever it is named,
// which only ever says yes too often.
bool option_named(std::string_view pattern, char letter) {
  for (std::size_t at = pattern.find("(?"); at != std::string_view::npos; at = pattern.find("(?", at + 2)) {
    for (std::size_t i = at + 2; i < pattern.size(); ++i) {
      const char c = pattern[i];
      if (c == letter) return true;
      if (!std::isalpha(static_cast<unsigned char>(c)) && c != '-' && c != '^') break;
    }
  }
  return false;
}

// Whether a match of a translated pattern may hold the separator. Only ever
// says yes too often: every escape it does not know, a wildcard, a class
// with a set it does not know say yes; and what only looks around is read
// as if it were matched.
bool match_may_hold(std::string_view pattern, std::uint32_t pcre2_options, char32_t separator) {
  if ((pcre2_options & PCRE2_EXTENDED) || option_named(pattern, 'x')) return true;
  // (?is:.) takes a line end as (?s:.) does.
  const bool dot_all = (pcre2_options & PCRE2_DOTALL) || option_named(pattern, 's');
  std::size_t at = 0;
  while (at < pattern.size()) {
    const char c = pattern[at];
    if (c == '.') {
      if (separator != '\n' || dot_all) return true;
      ++at;
    } else if (c == '(' && pattern.compare(at, 3, "(?C") == 0) {
      at = pattern.find(')', at);  // a callout's text is not matched
      if (at == std::string_view::npos) return true;
    } else if (c == '(' && (pattern.compare(at, 4, "(?P<") == 0 ||
                            (pattern.compare(at, 3, "(?<") == 0 && at + 3 < pattern.size() &&
                             pattern[at + 3] != '=' && pattern[at + 3] != '!'))) {
      at = pattern.find('>', at);  // a group's name
      if (at == std::string_view::npos) return true;
      ++at;
    } else if (c == '(' && pattern.compare(at, 2, "(?") == 0) {
      // A group's options and kind: (?:, (?i-s:, (?=, (?<!, (?>, (?i)...
      at += 2;
      while (at < pattern.size() && (std::isalpha(static_cast<unsigned char>(pattern[at])) || pattern[at] == '-')) ++at;
      if (pattern.compare(at, 2, "<=") == 0 || pattern.compare(at, 2, "<!") == 0) {
        at += 2;
      } else if (at < pattern.size() && std::string_view(":)=!>").find(pattern[at]) != std::string_view::npos) {
        ++at;
      } else {
        return true;
      }
    } else if (std::string_view("()|*+?^$").find(c) != std::string_view::npos) {
      ++at;  // syntax
    } else if (c == '{' && counted_repeat_length(pattern.substr(at)) > 0) {
      at += counted_repeat_length(pattern.substr(at));
    } else if (c == '[') {
      ++at;
      const bool negated = at < pattern.size() && pattern[at] == '^';
      if (negated) ++at;
      bool named = false;  // the class names the separator, alone or in a range
      bool after_character = false;  // previous may begin a range
      char32_t previous = 0;
      bool first = true;
      while (at < pattern.size() && (pattern[at] != ']' || first)) {
        first = false;
        if (pattern.compare(at, 2, "[:") == 0) return true;  // a POSIX class
        if (after_character && pattern[at] == '-' && at + 1 < pattern.size() && pattern[at + 1] != ']') {
          ++at;
          const PatternItem last = read_item(pattern, at, true);
          if (last.kind != PatternItem::Kind::character) {
            if (!negated) return true;
          } else if (previous <= separator && separator <= last.character) {
            named = true;
          }
          after_character = false;
          continue;
        }
        const PatternItem item = read_item(pattern, at, true);
        // An unknown set in a negated class may or may not take the
        // separator out: it is read as leaving it in.
        if (item.kind != PatternItem::Kind::unknown || !negated) named = named || item.holds(separator);
        after_character = item.kind == PatternItem::Kind::character;
        previous = item.character;
      }
      if (at >= pattern.size()) return true;
      ++at;
      if (named != negated) return true;
    } else {
      if (read_item(pattern, at, false).holds(separator)) return true;
    }
  }
  return false;
}

// The separators (prefilter_candidates.h) no match of a translated pattern
// holds.
std::bitset<128> separators_no_match_holds(const TranslatedPattern& pattern) {
  std::bitset<128> separators;
  for (char32_t c = 0; c < 128; ++c) {
    if (std::isalpha(static_cast<int>(c))) continue;
    if (!match_may_hold(pattern.pcre2_pattern, pattern.pcre2_options, c)) separators.set(c);
  }
  return separators;
}

// The translator's word class, and a wider one Vectorscan compiles far
// faster (no Unicode tables: every character beyond ASCII is in it).
constexpr std::string_view kWordClass = "[\\p{L}\\p{N}_]";
constexpr std::string_view kWordClassSuperset = "[0-9A-Z_a-z\\x{80}-\\x{10FFFF}]";

// The pattern with its word classes widened wherever a wider class only
// lets more through: everywhere but inside a negative look-around, where
// it would let less through (atomic groups and possessive repeats Vectorscan
// reads as plain ones). The matches of the result are a superset.
std::string with_cheaper_word_classes(std::string_view pattern) {
  std::string widened;
  widened.reserve(pattern.size());
  std::vector<bool> negative;  // by open group: inside a negative look-around?
  bool in_class = false;
  for (std::size_t at = 0; at < pattern.size();) {
    const bool inside_negative = !negative.empty() && negative.back();
    if (!in_class && !inside_negative && pattern.compare(at, kWordClass.size(), kWordClass) == 0) {
      widened += kWordClassSuperset;
      at += kWordClass.size();
      continue;
    }
    const char c = pattern[at];
    if (c == '\\' && at + 1 < pattern.size()) {
      widened += pattern.substr(at, 2);
      at += 2;
      continue;
    }
    if (in_class) {
      in_class = c != ']';
    } else if (c == '[') {
      in_class = true;
      widened += c;
      ++at;
      // A ] first in a class, or after ^, is itself.
      if (at < pattern.size() && pattern[at] == '^') widened += pattern[at++];
      if (at < pattern.size() && pattern[at] == ']') widened += pattern[at++];
      continue;
    } else if (c == '(') {
      const bool opens_negative = pattern.compare(at, 3, "(?!") == 0 || pattern.compare(at, 4, "(?<!") == 0;
      negative.push_back(inside_negative || opens_negative);
    } else if (c == ')' && !negative.empty()) {
      negative.pop_back();
    }
    widened += c;
    ++at;
  }
  return widened;
}

// One expression ready for the database: its Vectorscan pattern and flags,
// the widest match in bytes and code points (kUnbounded for none) and the
// separators no match holds; nullopt where it goes the plain way.
struct Served {
  std::string pattern;
  unsigned flags;
  std::uint64_t max_match_bytes;
  std::uint64_t max_match_code_points;
  std::bitset<128> separators;
};

std::optional<Served> serve(std::string_view expression, bool case_sensitive) {
  // Vectorscan knows no \p{L}\p{N}_ shorthand of its own that matches the
  // dialect's; the property form spells the sets out.
  Result<TranslatedPattern> translated =
      translate_expression(expression, case_sensitive, WordClassForm::unicode_properties);
  if (!translated) return std::nullopt;
  const TranslatedPattern& pattern = translated.value();
  if (pattern.pcre2_pattern.size() > kMaxPatternBytes || group_depth(pattern.pcre2_pattern) > kMaxGroupDepth) {
    return std::nullopt;
  }
  // A match wider than kMaxMatchBytes, or of no bounded width, is served
  // only where a separator it cannot hold bounds where it starts.
  const std::bitset<128> separators = separators_no_match_holds(pattern);
  const bool wide = pattern.max_code_points > kMaxMatchBytes;
  if (wide && separators.none()) return std::nullopt;
  const std::optional<unsigned> flags = vectorscan_flags(pattern.pcre2_options);
  // Atomic groups, possessive repeats and look-arounds Vectorscan reads as
  // their plain superset; a back-reference it cannot bound.
  if (!flags || has_back_reference(pattern.pcre2_pattern)) return std::nullopt;
  if (may_fold_case(pattern) && names_unknown_character(pattern.pcre2_pattern)) return std::nullopt;
  // The word classes under case folding and Unicode properties cost most
  // of Vectorscan's compile time, and a superset of ends is all it owes.
  std::string vectorscan_pattern = with_cheaper_word_classes(pattern.pcre2_pattern);
  hs_expr_info_t* raw_info = nullptr;
  hs_compile_error_t* raw_error = nullptr;
  const hs_error_t status = hs_expression_info(vectorscan_pattern.c_str(), *flags, &raw_info, &raw_error);
  const std::unique_ptr<hs_expr_info_t, ExpressionInfoFree> info(raw_info);
  const std::unique_ptr<hs_compile_error_t, CompileErrorFree> error(raw_error);
  if (status != HS_SUCCESS || !info) return std::nullopt;
  // An expression that may match the empty string has a candidate at every
  // position; one anchored to a line or the text's end is cheap already.
  if (info->min_width == 0 || info->matches_only_at_eod) return std::nullopt;
  if (info->max_width > kMaxMatchBytes) {
    if (separators.none()) return std::nullopt;
    return Served{std::move(vectorscan_pattern), *flags, kUnbounded, kUnbounded, separators};
  }
  // The translator's bound counts characters and Vectorscan's bytes; each
  // may be the tighter.
  return Served{std::move(vectorscan_pattern), *flags, info->max_width,
                std::min<std::uint64_t>(pattern.max_code_points, info->max_width), separators};
}

}  // namespace

struct Prefilter::Database {
  std::unique_ptr<hs_database_t, DatabaseFree> database;
  Scanner scanner{};
  std::size_t expression_count = 0;
  // By expression, set where served: the widest match.
  struct Width {
    std::uint64_t bytes;
    std::uint64_t code_points;
    std::bitset<128> separators;
  };
  std::vector<std::optional<Width>> max_match;
};

Prefilter::Prefilter(std::unique_ptr<Database> database) : database_(std::move(database)) {}
Prefilter::Prefilter(Prefilter&&) noexcept = default;
Prefilter& Prefilter::operator=(Prefilter&&) noexcept = default;
Prefilter::~Prefilter() = default;

Prefilter Prefilter::build(const std::vector<std::string_view>& expressions, bool case_sensitive) {
  auto database = std::make_unique<Database>();
  database->expression_count = expressions.size();
  database->max_match.resize(expressions.size());
  std::vector<std::string> patterns;
  std::vector<unsigned> flags;
  std::vector<unsigned> ids;
  for (std::size_t i = 0; i < expressions.size() && patterns.size() < kMostServedExpressions; ++i) {
    const std::optional<Served> served = serve(expressions[i], case_sensitive);
    if (!served) continue;
    patterns.push_back(served->pattern);
    flags.push_back(served->flags);
    ids.push_back(static_cast<unsigned>(i));
    database->max_match[i] = Database::Width{served->max_match_bytes, served->max_match_code_points, served->separators};
  }
  const std::optional<Scanner> scanner = exact_scanner();
  if (scanner) {
    database->scanner = *scanner;
  } else {
    patterns.clear();
  }
  const hs_platform_info_t platform = sse_platform();
  // An expression the whole database refuses (its checks passed alone) is
  // taken out and the rest compiled again, a few times at most.
  for (int compiles = 0; !patterns.empty(); ++compiles) {
    if (compiles == kMostCompiles) {
      patterns.clear();
      break;
    }
    std::vector<const char*> texts;
    for (const std::string& pattern : patterns) texts.push_back(pattern.c_str());
    hs_database_t* raw_database = nullptr;
    hs_compile_error_t* raw_error = nullptr;
    const hs_error_t status =
        hs_compile_multi(texts.data(), flags.data(), ids.data(), static_cast<unsigned>(texts.size()), HS_MODE_STREAM,
                         &platform, &raw_database, &raw_error);
    const std::unique_ptr<hs_compile_error_t, CompileErrorFree> error(raw_error);
    if (status == HS_SUCCESS) {
      database->database.reset(raw_database);
      break;
    }
    if (status == HS_NOMEM) throw std::bad_alloc();
    if (!error || error->expression < 0 || static_cast<std::size_t>(error->expression) >= patterns.size()) {
      patterns.clear();  // no culprit named: serve nothing
      break;
    }
    const auto culprit = static_cast<std::size_t>(error->expression);
    database->max_match[ids[culprit]].reset();
    patterns.erase(patterns.begin() + static_cast<std::ptrdiff_t>(culprit));
    flags.erase(flags.begin() + static_cast<std::ptrdiff_t>(culprit));
    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(culprit));
  }
  if (!database->database) std::fill(database->max_match.begin(), database->max_match.end(), std::nullopt);
  return Prefilter(std::move(database));
}

bool Prefilter::knows(char32_t c) { return !UnknownCharacters::get().contains(c); }

bool Prefilter::serves(std::size_t expression) const {
  return database_->database && expression < database_->expression_count &&
         database_->max_match[expression].has_value();
}

std::size_t Prefilter::served_count() const {
  return static_cast<std::size_t>(std::count_if(database_->max_match.begin(), database_->max_match.end(),
                                                [](const auto& width) { return width.has_value(); }));
}

std::size_t Prefilter::memory_bytes() const {
  std::size_t bytes = 0;
  if (database_->database) hs_database_size(database_->database.get(), &bytes);
  return bytes + sizeof(Database) + database_->max_match.size() * sizeof(std::optional<Database::Width>);
}

namespace {

// What one scan collects: each served expression's ends until they crowd.
struct ScanState {
  std::vector<std::optional<MatchEndCandidates>>* found;
  std::vector<bool> crowded;
  std::size_t most_candidates;
};

int on_candidate(unsigned int id, unsigned long long /*from*/, unsigned long long to, unsigned int /*flags*/,
                 void* context) {
  auto& state = *static_cast<ScanState*>(context);
  if (state.crowded[id]) return 0;
  std::vector<std::uint32_t>& ends = (*state.found)[id]->ends;
  if (!ends.empty() && ends.back() == to) return 0;
  if (ends.size() >= state.most_candidates) {
    state.crowded[id] = true;
    return 0;
  }
  ends.push_back(static_cast<std::uint32_t>(to));
  return 0;
}

}  // namespace

std::vector<std::optional<MatchEndCandidates>> Prefilter::scan(std::string_view text, Crowding crowding) const {
  std::vector<std::optional<MatchEndCandidates>> found(database_->expression_count);
  const hs_database_t* database = database_->database.get();
  // Vectorscan takes a 32-bit length; candidate ends are 32-bit too.
  if (!database || text.size() >= std::numeric_limits<std::uint32_t>::max() || holds_unknown_character(text)) {
    return found;
  }
  hs_scratch_t* raw_scratch = nullptr;
  if (hs_alloc_scratch(database, &raw_scratch) != HS_SUCCESS) throw std::bad_alloc();
  const std::unique_ptr<hs_scratch_t, ScratchFree> scratch(raw_scratch);
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (const std::optional<Database::Width>& width = database_->max_match[i]) {
      found[i] = MatchEndCandidates{{}, static_cast<std::size_t>(width->bytes), width->code_points, width->separators};
    }
  }
  const std::size_t most_candidates = crowding == Crowding::keep
                                          ? std::numeric_limits<std::size_t>::max()
                                          : std::max(kCandidatesAlwaysKept, text.size() / kBytesPerCandidate);
  ScanState state{&found, std::vector<bool>(found.size(), false), most_candidates};
  const Scanner& scanner = database_->scanner;
  hs_stream_t* raw_stream = nullptr;
  if (scanner.open(database, 0, &raw_stream) != HS_SUCCESS) throw std::bad_alloc();
  // Closed without reporting where the scan stops early.
  const auto close_quietly = [&scanner](hs_stream_t* stream) { scanner.close(stream, nullptr, nullptr, nullptr); };
  std::unique_ptr<hs_stream_t, decltype(close_quietly)> stream(raw_stream, close_quietly);
  hs_error_t status = HS_SUCCESS;
  for (std::size_t at = 0; at < text.size() && status == HS_SUCCESS; at += kStreamPieceBytes) {
    const std::size_t length = std::min(kStreamPieceBytes, text.size() - at);
    status = scanner.scan(stream.get(), text.data() + at, static_cast<unsigned>(length), 0, scratch.get(),
                          on_candidate, &state);
  }
  if (status == HS_SUCCESS) status = scanner.close(stream.release(), scratch.get(), on_candidate, &state);
  if (status == HS_NOMEM) throw std::bad_alloc();
  if (status != HS_SUCCESS) return std::vector<std::optional<MatchEndCandidates>>(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!found[i]) continue;
    std::vector<std::uint32_t>& ends = found[i]->ends;
    if (state.crowded[i]) {
      found[i].reset();
      continue;
    }
    // A stream reports in order of end; a sort costs nothing if so.
    if (!std::is_sorted(ends.begin(), ends.end())) {
      std::sort(ends.begin(), ends.end());
      ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    }
  }
  return found;
}

}  // namespace quorvel
