#include "core/regex/regex_translator.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <compare>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/text.h"
#include "core/base/unbounded.h"

namespace quorvel {

namespace {

// ---------------------------------------------------------------------------
// Sets and widths

struct CodePointRange {
  char32_t first;
  char32_t last;
};

using RangeList = std::vector<CodePointRange>;

constexpr char32_t kMaxCodePoint = 0x10FFFF;

// The program's whitespace set (is_whitespace in core/base/text.h) as ranges.
// The regex tests prove the two equal over every code point.
const RangeList& whitespace_ranges() {
  static const RangeList ranges = {{0x09, 0x0D},     {0x1C, 0x20},     {0x85, 0x85},
                                   {0xA0, 0xA0},     {0x1680, 0x1680}, {0x2000, 0x200A},
                                   {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F},
                                   {0x3000, 0x3000}};
  return ranges;
}

// Under the (?a) flag the shorthands keep only their ASCII members.
const RangeList& ascii_digit_ranges() {
  static const RangeList ranges = {{'0', '9'}};
  return ranges;
}
const RangeList& ascii_word_ranges() {
  static const RangeList ranges = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
  return ranges;
}
const RangeList& ascii_whitespace_ranges() {
  static const RangeList ranges = {{0x09, 0x0D}, {0x1C, 0x20}};
  return ranges;
}

// ranges must be sorted and disjoint.
RangeList complement(const RangeList& ranges) {
  RangeList result;
  char32_t next = 0;
  for (const CodePointRange& range : ranges) {
    if (range.first > next) result.push_back({next, range.first - 1});
    next = range.last + 1;
  }
  if (next <= kMaxCodePoint) result.push_back({next, kMaxCodePoint});
  return result;
}

// How many code points a piece of the expression matches (a look-behind
// needs min == max), and whether every match of it certainly begins or ends
// with a word character, which lets a \b beside it test one side only.
struct Width {
  std::uint64_t min = 0;
  std::uint64_t max = 0;
  bool first_is_word = false;
  bool last_is_word = false;
};

// One character; a word character only where every character it may match,
// case folded too, is one. Beyond ASCII folding can leave the word set (ι
// folds with the combining ypogegrammeni), so only ASCII counts.
Width one_character(bool certainly_word = false) { return {1, 1, certainly_word, certainly_word}; }

bool is_ascii_word(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > kUnbounded - b ? kUnbounded : a + b;
}

std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > kUnbounded / b ? kUnbounded : a * b;
}

// A zero-width piece (a look-around, an anchor) passes the question of the
// first or last character on to its neighbour; one that may be empty
// answers "not certain".
Width sequence_width(Width a, Width b) {
  const bool first = a.min > 0 ? a.first_is_word : a.max == 0 && b.first_is_word;
  const bool last = b.min > 0 ? b.last_is_word : b.max == 0 && a.last_is_word;
  return {saturating_add(a.min, b.min), saturating_add(a.max, b.max), first, last};
}

Width alternative_width(Width a, Width b) {
  return {std::min(a.min, b.min), std::max(a.max, b.max), a.first_is_word && b.first_is_word,
          a.last_is_word && b.last_is_word};
}

// ---------------------------------------------------------------------------
// The case rule

// Case-insensitively, two code points are equal when their simple lowercase
// or their simple uppercase mappings agree. That relation is not transitive
// (i equals both dotted İ and dotless ı, which do not equal each other),
// while PCRE2's caseless matching works on closed sets: it keeps İ and ı
// apart from i and I, and puts ϑ with ϴ, which share no mapping. The code
// points where the two differ are exactly those whose set of equals holds a
// member with a different set; for them the translator spells the set out
// and matches it case-sensitively. Everywhere else PCRE2's caseless matching
// gives the rule (the regex tests walk every code point to show it).
//
// Unicode 15.1's case folding also pairs three characters with others that
// share no simple case mapping with them: the long-s-t and s-t ligatures,
// and Greek iota and upsilon with dialytika and tonos with their
// compatibility twins. Each equals only itself by the rule, while a PCRE2
// that follows Unicode 15.1 or later folds the two together; they too are
// spelled out. ICU's simple mappings cannot reveal them, so they are named.
constexpr char32_t kFoldedWithoutSimpleMapping[] = {0x0390, 0x03B0, 0x1FD3, 0x1FE3, 0xFB05, 0xFB06};

class CaseRuleExceptions {
 public:
  static const CaseRuleExceptions& get() {
    static const CaseRuleExceptions exceptions;
    return exceptions;
  }

  // The equals of c, c included, when c is an exception.
  const std::u32string* equals_of(char32_t c) const {
    const auto found = std::lower_bound(equals_.begin(), equals_.end(), c,
                                        [](const auto& entry, char32_t key) { return entry.first < key; });
    return found != equals_.end() && found->first == c ? &found->second : nullptr;
  }

  // Sorted; no other code point equals one of them, so the set is closed.
  const std::u32string& code_points() const { return code_points_; }

 private:
  CaseRuleExceptions() {
    // Only code points that map to another or are mapped to can have equals.
    std::vector<char32_t> cased;
    for (char32_t c = 0; c <= kMaxCodePoint; ++c) {
      const char32_t lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
      const char32_t upper = static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
      if (lower == c && upper == c) continue;
      cased.insert(cased.end(), {c, lower, upper});
    }
    std::sort(cased.begin(), cased.end());
    cased.erase(std::unique(cased.begin(), cased.end()), cased.end());
    const auto lower = [](char32_t c) { return u_tolower(static_cast<UChar32>(c)); };
    const auto upper = [](char32_t c) { return u_toupper(static_cast<UChar32>(c)); };
    // Sets of equals are small; grouping by mapping keeps this linear.
    std::vector<std::pair<UChar32, char32_t>> by_lower, by_upper;
    for (const char32_t c : cased) {
      by_lower.push_back({lower(c), c});
      by_upper.push_back({upper(c), c});
    }
    std::sort(by_lower.begin(), by_lower.end());
    std::sort(by_upper.begin(), by_upper.end());
    const auto sharing = [](const std::vector<std::pair<UChar32, char32_t>>& index, UChar32 key,
                            std::u32string& out) {
      auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(key, char32_t{0}));
      for (; it != index.end() && it->first == key; ++it) out += it->second;
    };
    std::vector<std::pair<char32_t, std::u32string>> all_equals;
    for (const char32_t c : cased) {
      std::u32string equals;
      sharing(by_lower, lower(c), equals);
      sharing(by_upper, upper(c), equals);
      std::sort(equals.begin(), equals.end());
      equals.erase(std::unique(equals.begin(), equals.end()), equals.end());
      all_equals.push_back({c, std::move(equals)});
    }
    const auto equals_in_all = [&](char32_t c) -> const std::u32string& {
      return std::lower_bound(all_equals.begin(), all_equals.end(), c,
                              [](const auto& entry, char32_t key) { return entry.first < key; })
          ->second;
    };
    for (const auto& entry : all_equals) {
      const std::u32string& equals = entry.second;
      const bool closed = std::all_of(equals.begin(), equals.end(),
                                      [&](char32_t other) { return equals_in_all(other) == equals; });
      if (closed) continue;
      equals_.push_back(entry);
    }
    for (const char32_t c : kFoldedWithoutSimpleMapping) {
      if (!std::binary_search(cased.begin(), cased.end(), c)) equals_.push_back({c, std::u32string(1, c)});
    }
    std::sort(equals_.begin(), equals_.end());
    for (const auto& entry : equals_) code_points_ += entry.first;
  }

  std::vector<std::pair<char32_t, std::u32string>> equals_;  // sorted by code point
  std::u32string code_points_;
};

// ---------------------------------------------------------------------------
// Flags

enum FlagBit : unsigned {
  kIgnoreCase = 1u << 0,
  kMultiline = 1u << 1,
  kDotAll = 1u << 2,
  kVerbose = 1u << 3,
  kAscii = 1u << 4,
  kUnicode = 1u << 5,
};

std::optional<unsigned> flag_bit(char32_t letter) {
  switch (letter) {
    case 'i': return kIgnoreCase;
    case 'm': return kMultiline;
    case 's': return kDotAll;
    case 'x': return kVerbose;
    case 'a': return kAscii;
    case 'u': return kUnicode;
    default: return std::nullopt;
  }
}

// The flags PCRE2 itself applies; verbose and ASCII are the translator's.
std::string pcre2_flag_letters(unsigned flags) {
  std::string letters;
  if (flags & kIgnoreCase) letters += 'i';
  if (flags & kMultiline) letters += 'm';
  if (flags & kDotAll) letters += 's';
  return letters;
}

// ---------------------------------------------------------------------------
// Emitting PCRE2 text

std::string hex_escape(char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
  return buffer;
}

bool is_ascii_alnum(char32_t c) { return (c >= '0' && c <= '9') || is_ascii_letter(c); }

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// A UTF-8 text never contains a surrogate, and PCRE2 refuses them in UTF
// mode, so ranges lose their surrogate part.
void append_without_surrogates(RangeList& ranges, CodePointRange range) {
  if (range.last < 0xD800 || range.first > 0xDFFF) {
    ranges.push_back(range);
    return;
  }
  if (range.first < 0xD800) ranges.push_back({range.first, 0xD7FF});
  if (range.last > 0xDFFF) ranges.push_back({0xE000, range.last});
}

std::string class_items(const RangeList& ranges) {
  std::string items;
  for (const CodePointRange& range : ranges) {
    items += hex_escape(range.first);
    if (range.last != range.first) items += '-' + hex_escape(range.last);
  }
  return items;
}

// opening + items + "]"; spelled out because GCC 12 warns falsely on
// const char* + std::string temporaries.
std::string bracketed(std::string_view opening, std::string_view items) {
  std::string text(opening);
  text += items;
  text += ']';
  return text;
}

constexpr std::string_view kPropertyWordItems = "\\p{L}\\p{N}_";
constexpr std::string_view kNeverMatches = "(?!)";

// ---------------------------------------------------------------------------
// The parser

struct SyntaxError {
  std::string message;
  std::size_t position;
};

// What the quantifier that may follow an item needs to know about it.
enum class ItemKind {
  none,      // a comment or the expression's flags: a quantifier sees the item before
  anchor,    // zero-width position test: nothing to repeat
  repeated,  // already has a quantifier
  other,
};

// A \b or \B in the general form, whose test of both sides may shrink to
// one side once its neighbours are known (see narrow_word_boundaries).
enum class Boundary { none, word, not_word };

struct Item {
  ItemKind kind;
  Width width;
  Boundary boundary = Boundary::none;
};

// One element of a bracketed class: a code point or a shorthand class.
struct ClassAtom {
  std::optional<char32_t> code_point;
  char32_t shorthand = 0;  // 'd', 'D', 's', 'S', 'w' or 'W' when not a code point
};

// A bracketed class as it will be emitted.
struct ClassContents {
  RangeList ranges;
  std::string builtin_items;  // PCRE2 class items such as \d
  bool has_non_word = false;  // \W in the property form: not expressible as a class item
};

struct CaptureGroup {
  std::u32string name;
  bool closed = false;
  Width width;
  std::size_t tag = 0;  // see capture_opening
};

class Translator {
 public:
  Translator(std::u32string expression, bool case_sensitive, WordClassForm word_form)
      : text_(std::move(expression)),
        flags_(case_sensitive ? 0u : kIgnoreCase),
        word_form_(word_form) {}

  TranslatedPattern run() {
    const Width width = parse_alternation(/*depth=*/0);
    if (!at_end()) fail("unbalanced parenthesis", pos_);
    resolve_capture_tags();
    std::uint32_t options = PCRE2_ALT_CIRCUMFLEX;  // (?m)^ matches after a final LF too
    if (flags_ & kIgnoreCase) options |= PCRE2_CASELESS;
    if (flags_ & kMultiline) options |= PCRE2_MULTILINE;
    if (flags_ & kDotAll) options |= PCRE2_DOTALL;
    // PCRE2 10.46 makes a repeated character before an atomic group that
    // may match nothing possessive, as if the group could not be empty:
    // a?(?>(?:b)?)a and a?(?:b)?+a find nothing in "ab", in both its
    // engines. Only patterns with an atomic group give up that optimisation
    // (a literal "(?>" is always escaped, so this finds only groups).
    if (out_.find("(?>") != std::string::npos) options |= PCRE2_NO_AUTO_POSSESS;
    return {std::move(out_), options, width.max};
  }

 private:
  // --- input --------------------------------------------------------------

  bool at_end() const { return pos_ >= text_.size(); }
  char32_t peek() const { return at_end() ? 0 : text_[pos_]; }
  char32_t take() { return text_[pos_++]; }
  bool take_if(char32_t c) {
    if (at_end() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  [[noreturn]] void fail(std::string message, std::size_t position) const {
    throw SyntaxError{std::move(message), position};
  }

  std::string source_text(std::size_t from, std::size_t to) const {
    std::string utf8;
    for (std::size_t i = from; i < to && i < text_.size(); ++i) append_utf8(utf8, text_[i]);
    return utf8;
  }

  static bool is_verbose_space(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }

  // Under (?x), ASCII white space and #-comments between items are not part
  // of the expression.
  void skip_verbose_filler() {
    if (!(flags_ & kVerbose)) return;
    while (!at_end()) {
      if (is_verbose_space(peek())) {
        ++pos_;
      } else if (peek() == '#') {
        while (!at_end() && take() != '\n') {
        }
      } else {
        return;
      }
    }
  }

  // --- structure ----------------------------------------------------------

  Width parse_alternation(int depth) {
    Width width = parse_sequence(depth == 0);
    while (take_if('|')) {
      out_ += '|';
      width = alternative_width(width, parse_sequence(false));
    }
    return width;
  }

  // first_top_level_branch: this is the expression's first alternative at top
  // level, the only place where (?i) and its kin may stand.
  Width parse_sequence(bool first_top_level_branch) {
    std::vector<PlacedItem> items;
    std::optional<Item> last;
    while (true) {
      skip_verbose_filler();
      if (at_end() || peek() == '|' || peek() == ')') break;
      const std::size_t start = pos_;
      if (last) {
        const bool repeated = parse_quantifier(last, items.back().emitted_at, start);
        items.back().item = *last;
        if (repeated) continue;
      } else if (parse_quantifier(last, 0, start)) {
        continue;
      }
      const std::size_t emitted_at = out_.size();
      const Item item = parse_atom(first_top_level_branch && !last);
      if (item.kind == ItemKind::none) continue;
      items.push_back({item, emitted_at});
      last = item;
    }
    narrow_word_boundaries(items);
    Width width;
    for (const PlacedItem& placed : items) width = sequence_width(width, placed.item.width);
    return width;
  }

  struct PlacedItem {
    Item item;
    std::size_t emitted_at;  // where its PCRE2 text starts in out_
  };

  // A \b between a non-word and a word character, written with look-arounds
  // on both sides, hides from PCRE2 which characters a match can start with,
  // and it then tries every position: \b(?:who|what)\b ran 2.5 times slower
  // than with PCRE2's own \b. Where the item after it certainly begins with
  // a word character, only the character before needs a test, and a
  // look-behind PCRE2 looks past; likewise, where the item before certainly
  // ends with one, only the character after. items[i + 1].emitted_at stays
  // valid while the text after it changes, so the items are taken last first.
  void narrow_word_boundaries(const std::vector<PlacedItem>& items) {
    const std::string w = bracketed("[", kPropertyWordItems);
    std::vector<Width> before(items.size() + 1);  // before[i]: items 0 .. i-1
    for (std::size_t i = 0; i < items.size(); ++i) before[i + 1] = sequence_width(before[i], items[i].item.width);
    Width after;  // items i+1 .. end
    for (std::size_t i = items.size(); i-- > 0;) {
      const Item& item = items[i].item;
      if (item.boundary != Boundary::none) {
        const bool word = item.boundary == Boundary::word;
        std::string narrowed;
        if (after.first_is_word) {
          narrowed = (word ? "(?<!" : "(?<=") + w + ")";
        } else if (before[i].last_is_word) {
          narrowed = (word ? "(?!" : "(?=") + w + ")";
        }
        if (!narrowed.empty()) {
          const std::size_t end = i + 1 < items.size() ? items[i + 1].emitted_at : out_.size();
          out_.replace(items[i].emitted_at, end - items[i].emitted_at, narrowed);
        }
      }
      after = sequence_width(item.width, after);
    }
  }

  // --- quantifiers --------------------------------------------------------

  struct Repeat {
    std::uint64_t min;
    std::uint64_t max;  // kUnbounded for no upper bound
  };

  // Reads a quantifier at pos_ and applies it to last; false if pos_ holds
  // none (a brace that does not form {m}, {m,}, {,n} or {m,n} is a literal).
  bool parse_quantifier(std::optional<Item>& last, std::size_t last_emitted_at, std::size_t start) {
    std::optional<Repeat> repeat;
    switch (peek()) {
      case '*': ++pos_; repeat = Repeat{0, kUnbounded}; break;
      case '+': ++pos_; repeat = Repeat{1, kUnbounded}; break;
      case '?': ++pos_; repeat = Repeat{0, 1}; break;
      case '{': repeat = parse_brace_quantifier(); break;
      default: break;
    }
    if (!repeat) return false;
    if (!last || last->kind == ItemKind::anchor) fail("nothing to repeat", start);
    if (last->kind == ItemKind::repeated) fail("multiple repeat", start);
    if (repeat->max == 0) {
      if (!take_if('?')) take_if('+');
      keep_only_capturing_groups(last_emitted_at);
      last->kind = ItemKind::repeated;
      last->width = {};
      return true;
    }
    if (last->width.max == 0) {
      last->kind = ItemKind::repeated;
      emit_repeated_zero_width(*repeat, last_emitted_at);
      return true;
    }
    if (repeat->min >= 2) spell_repeated_item_for_the_jit(last_emitted_at);
    emit_repeat(*repeat);
    if (take_if('?')) {
      out_ += '?';
    } else if (take_if('+')) {
      if (out_[last_emitted_at] == '(') {
        // X{m,n}+ is (?>X{m,n}). PCRE2's own possessive groups lose the
        // empty match after an empty match even in its interpreter, as in
        // (?:.*?)++.
        make_atomic(last_emitted_at);
      } else {
        out_ += '+';
      }
    }
    last->kind = ItemKind::repeated;
    const bool at_least_once = repeat->min > 0;
    last->width = {saturating_multiply(last->width.min, repeat->min),
                   saturating_multiply(last->width.max, repeat->max),
                   at_least_once && last->width.first_is_word, at_least_once && last->width.last_is_word};
    return true;
  }

  // PCRE2 10.46's JIT, in UTF mode, misses matches of items repeated at
  // least twice (its interpreter is right); other spellings of the same
  // items compile to other code and are matched right.
  //  - A character type after an optional character: a?b.{2} finds nothing
  //    in "bcd" (the fuzzer's d?+I.{2}). The dot and \d, \D become classes.
  //  - A character without regard to case, in a branch that others follow:
  //    é(?i:s{2})|in finds nothing in "in it" when the character has another
  //    case of another length in UTF-8 (s and ſ, k and the Kelvin sign, å
  //    and the Angstrom sign). The character goes into a group of its own.
  void spell_repeated_item_for_the_jit(std::size_t emitted_at) {
    const std::string_view item = std::string_view(out_).substr(emitted_at);
    if (item == ".") {
      out_.replace(emitted_at, std::string::npos, (flags_ & kDotAll) ? "[\\s\\S]" : "[^\\n]");
    } else if (item == "\\d" || item == "\\D") {
      out_.replace(emitted_at, std::string::npos, bracketed("[", item));
    } else if ((flags_ & kIgnoreCase) && is_one_character(item)) {
      out_.insert(emitted_at, "(?:");
      out_ += ')';
    }
  }

  // One code point as emit_literal writes it, or a class of one member,
  // which PCRE2 compiles as that code point.
  static bool is_one_character(std::string_view item) {
    if (item.size() >= 3 && item.front() == '[' && item.back() == ']') {
      item = item.substr(1, item.size() - 2);
      return item.rfind("\\x{", 0) == 0 && item.find('}') == item.size() - 1;
    }
    return !item.empty() && valid_utf8_sequence_length(item, 0) == item.size();
  }

  // X{0} matches the empty string, but PCRE2 still looks into X: a .* in it
  // makes both its JIT and its interpreter skip start positions, as in
  // (?:a|.*(b)){0}, and in a look-behind X's width counts. So X goes, all
  // but its capturing groups, which keep the numbers of the groups after
  // them and never take part in a match.
  void keep_only_capturing_groups(std::size_t emitted_at) {
    std::string groups;
    for (std::size_t i = out_.find("(\x01", emitted_at); i != std::string::npos; i = out_.find("(\x01", i + 1)) {
      groups += capture_opening(tag_at(i + 1)) + ")";
    }
    out_.resize(emitted_at);
    if (!groups.empty()) out_ += "(?:(?!)" + groups + "){0}";
  }

  // An item that matches nothing (a look-around, an empty group) is as good
  // repeated once as more: with a minimum of 0 it is optional, else it
  // stands once. PCRE2 would treat it alike but calls it variable in width
  // inside a look-behind, so the translation spells that out.
  void emit_repeated_zero_width(Repeat repeat, std::size_t emitted_at) {
    const bool lazy = take_if('?');
    const bool possessive = !lazy && take_if('+');
    if (repeat.min == 0) {
      out_.insert(emitted_at, lazy ? "(?:|" : "(?:");
      out_ += lazy ? ")" : "|)";
    }
    if (possessive) make_atomic(emitted_at);
  }

  // Makes the PCRE2 text from emitted_at an atomic group.
  void make_atomic(std::size_t emitted_at) {
    out_.insert(emitted_at, "(?>");
    out_ += ')';
  }

  std::optional<std::uint64_t> read_decimal() {
    const std::size_t start = pos_;
    std::uint64_t value = 0;
    while (!at_end() && peek() >= '0' && peek() <= '9') {
      value = saturating_add(saturating_multiply(value, 10), take() - '0');
    }
    if (pos_ == start) return std::nullopt;
    return value;
  }

  std::optional<Repeat> parse_brace_quantifier() {
    const std::size_t start = pos_;
    ++pos_;  // '{'
    const std::optional<std::uint64_t> low = read_decimal();
    std::optional<std::uint64_t> high = low;
    const bool has_comma = take_if(',');
    if (has_comma) high = read_decimal();
    if (!take_if('}') || (!low && !has_comma)) {
      pos_ = start;
      return std::nullopt;
    }
    // PCRE2 counts repetitions in 16 bits.
    constexpr std::uint64_t kMaxCount = 65535;
    if ((low && *low > kMaxCount) || (high && *high > kMaxCount)) {
      fail("repetition count above " + std::to_string(kMaxCount), start);
    }
    const Repeat repeat{low.value_or(0), high.value_or(kUnbounded)};
    if (repeat.max < repeat.min) fail("min repeat greater than max repeat", start);
    return repeat;
  }

  void emit_repeat(Repeat repeat) {
    if (repeat.min == 0 && repeat.max == kUnbounded) {
      out_ += '*';
    } else if (repeat.min == 1 && repeat.max == kUnbounded) {
      out_ += '+';
    } else if (repeat.min == 0 && repeat.max == 1) {
      out_ += '?';
    } else if (repeat.max == kUnbounded) {
      out_ += '{' + std::to_string(repeat.min) + ",}";
    } else if (repeat.min == repeat.max) {
      out_ += '{' + std::to_string(repeat.min) + '}';
    } else {
      out_ += '{' + std::to_string(repeat.min) + ',' + std::to_string(repeat.max) + '}';
    }
  }

  // --- atoms --------------------------------------------------------------

  Item parse_atom(bool flags_may_follow) {
    const std::size_t start = pos_;
    const char32_t c = take();
    switch (c) {
      case '\\': return parse_escape(start);
      case '[': return parse_class(start);
      case '(': return parse_group(start, flags_may_follow);
      case '.': out_ += '.'; return {ItemKind::other, {1, 1}};
      case '^': out_ += '^'; return {ItemKind::anchor, {}};
      case '$': out_ += '$'; return {ItemKind::anchor, {}};
      default: return {ItemKind::other, emit_literal(c)};
    }
  }

  Width emit_literal(char32_t c) {
    const std::u32string* equals =
        (flags_ & kIgnoreCase) ? CaseRuleExceptions::get().equals_of(c) : nullptr;
    if (equals) {
      emit_case_rule_exception(c, *equals);
    } else if (is_surrogate(c)) {
      out_ += kNeverMatches;
    } else if (c >= 0x80 || is_ascii_alnum(c)) {
      append_utf8(out_, c);
    } else {
      out_ += hex_escape(c);
    }
    return one_character(is_ascii_word(c));
  }

  // A letter whose equals PCRE2 would not match caselessly, spelled out.
  // For i and I, PCRE2 matches the two ASCII letters itself and only İ and ı
  // need a class: a class that holds ASCII letters costs PCRE2 a 32-byte
  // map, and a large word list as many more parts.
  void emit_case_rule_exception(char32_t c, const std::u32string& equals) {
    std::u32string others;
    for (const char32_t e : equals) {
      if (!(is_ascii_letter(c) && is_ascii_letter(e) && (e | 0x20) == (c | 0x20))) others += e;
    }
    if (is_ascii_letter(c) && !others.empty() && others.size() + 2 == equals.size()) {
      out_ += "(?:";
      append_utf8(out_, c);
      out_ += "|(?-i:[" + class_items(single_code_points(others)) + "]))";
    } else {
      out_ += "(?-i:[" + class_items(single_code_points(equals)) + "])";
    }
  }

  // --- escapes ------------------------------------------------------------

  Item parse_escape(std::size_t start) {
    if (at_end()) fail("bad escape (end of pattern)", start);
    const char32_t c = take();
    switch (c) {
      case 'A': out_ += "\\A"; return {ItemKind::anchor, {}};
      case 'Z': out_ += "\\z"; return {ItemKind::anchor, {}};
      case 'b': return emit_word_boundary(true);
      case 'B': return emit_word_boundary(false);
      case 'd': case 'D': case 's': case 'S': case 'w': case 'W':
        emit_shorthand(c);
        return {ItemKind::other, one_character(c == 'w' || c == 'd')};
      default: break;
    }
    if (c >= '1' && c <= '9') {
      if (const std::optional<Item> reference = parse_numbered_reference(c, start)) return *reference;
    } else if (c == '0') {
      return {ItemKind::other, emit_literal(read_octal(0, 2, start))};
    }
    return {ItemKind::other, emit_literal(parse_code_point_escape(c, start))};
  }

  // \1 to \99 refer to groups; three octal digits form a character.
  std::optional<Item> parse_numbered_reference(char32_t first_digit, std::size_t start) {
    const auto is_digit = [](char32_t c) { return c >= '0' && c <= '9'; };
    const auto is_octal = [](char32_t c) { return c >= '0' && c <= '7'; };
    std::size_t number = first_digit - '0';
    if (is_digit(peek())) {
      const char32_t second = take();
      if (is_octal(first_digit) && is_octal(second) && is_octal(peek())) {
        pos_ -= 2;
        return Item{ItemKind::other, emit_literal(read_octal(0, 3, start))};
      }
      number = number * 10 + (second - '0');
    }
    return reference_group(number, start);
  }

  char32_t read_octal(char32_t value, int max_digits, std::size_t start) {
    for (int i = 0; i < max_digits && peek() >= '0' && peek() <= '7'; ++i) {
      value = value * 8 + (take() - '0');
    }
    if (value > 0377) {
      fail("octal escape value " + source_text(start, pos_) + " outside of range 0-0o377", start);
    }
    return value;
  }

  // The escapes that stand for one code point, inside or outside a class.
  char32_t parse_code_point_escape(char32_t c, std::size_t start) {
    switch (c) {
      case 'a': return 0x07;
      case 'f': return 0x0C;
      case 'n': return 0x0A;
      case 'r': return 0x0D;
      case 't': return 0x09;
      case 'v': return 0x0B;
      case 'x': return read_hex_escape(2, start);
      case 'u': return read_hex_escape(4, start);
      case 'U': return read_hex_escape(8, start);
      case 'N': return read_named_character(start);
      default: break;
    }
    if (is_ascii_letter(c) || (c >= '0' && c <= '9')) {
      fail("bad escape " + source_text(start, pos_), start);
    }
    return c;  // a backslash before any other character makes it literal
  }

  char32_t read_hex_escape(int digits, std::size_t start) {
    std::uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
      const char32_t c = peek();
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        fail("incomplete escape " + source_text(start, pos_), start);
      }
      ++pos_;
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    if (value > kMaxCodePoint) fail("bad escape " + source_text(start, pos_), start);
    return value;
  }

  char32_t read_named_character(std::size_t start) {
    if (!take_if('{')) fail("missing { after \\N", start);
    const std::size_t name_start = pos_;
    while (!at_end() && peek() != '}') ++pos_;
    if (at_end()) fail("missing }, unterminated character name", start);
    const std::string name = source_text(name_start, pos_);
    ++pos_;  // '}'
    if (name.empty()) fail("missing character name", start);
    const std::optional<char32_t> c = character_by_name(name);
    if (!c) fail("undefined character name '" + name + "'", start);
    return *c;
  }

  static std::optional<char32_t> character_by_name(const std::string& name) {
    for (const UCharNameChoice choice : {U_UNICODE_CHAR_NAME, U_CHAR_NAME_ALIAS}) {
      UErrorCode status = U_ZERO_ERROR;
      const UChar32 c = u_charFromName(choice, name.c_str(), &status);
      if (U_SUCCESS(status) && c >= 0) return static_cast<char32_t>(c);
    }
    return std::nullopt;
  }

  // --- shorthand classes and boundaries ------------------------------------

  bool ascii_mode() const { return flags_ & kAscii; }

  std::string word_class(bool negated) const {
    if (ascii_mode()) return std::string(negated ? "[^" : "[") + class_items(ascii_word_ranges()) + "]";
    if (word_form_ == WordClassForm::pcre2_builtin) return negated ? "\\W" : "\\w";
    return std::string(negated ? "[^" : "[") + std::string(kPropertyWordItems) + "]";
  }

  Item emit_word_boundary(bool boundary) {
    if (!ascii_mode() && word_form_ == WordClassForm::pcre2_builtin) {
      out_ += boundary ? "\\b" : "\\B";
      return {ItemKind::anchor, {}};
    }
    const std::string w = word_class(false);
    if (boundary) {
      out_ += "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
    } else {
      out_ += "(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))";
    }
    // In ASCII mode a word-sure neighbour (k, matching the Kelvin sign)
    // may still not be an ASCII word character.
    if (ascii_mode()) return {ItemKind::anchor, {}};
    return {ItemKind::anchor, {}, boundary ? Boundary::word : Boundary::not_word};
  }

  void emit_shorthand(char32_t letter) {
    switch (letter) {
      case 'w': out_ += word_class(false); return;
      case 'W': out_ += word_class(true); return;
      case 'd': out_ += ascii_mode() ? "[0-9]" : "\\d"; return;
      case 'D': out_ += ascii_mode() ? "[^0-9]" : "\\D"; return;
      case 's': out_ += '[' + class_items(space_ranges()) + ']'; return;
      case 'S': out_ += "[^" + class_items(space_ranges()) + ']'; return;
      default: return;
    }
  }

  const RangeList& space_ranges() const {
    return ascii_mode() ? ascii_whitespace_ranges() : whitespace_ranges();
  }

  void add_shorthand_to_class(char32_t letter, ClassContents& contents) const {
    const auto add_ranges = [&](const RangeList& ranges) {
      contents.ranges.insert(contents.ranges.end(), ranges.begin(), ranges.end());
    };
    switch (letter) {
      case 's': add_ranges(space_ranges()); return;
      case 'S': add_ranges(complement(space_ranges())); return;
      case 'd':
        if (ascii_mode()) add_ranges(ascii_digit_ranges()); else contents.builtin_items += "\\d";
        return;
      case 'D':
        if (ascii_mode()) add_ranges(complement(ascii_digit_ranges())); else contents.builtin_items += "\\D";
        return;
      case 'w':
        if (ascii_mode()) {
          add_ranges(ascii_word_ranges());
        } else {
          contents.builtin_items +=
              word_form_ == WordClassForm::pcre2_builtin ? "\\w" : std::string(kPropertyWordItems);
        }
        return;
      case 'W':
        if (ascii_mode()) {
          add_ranges(complement(ascii_word_ranges()));
        } else if (word_form_ == WordClassForm::pcre2_builtin) {
          contents.builtin_items += "\\W";
        } else {
          contents.has_non_word = true;
        }
        return;
      default: return;
    }
  }

  // --- bracketed classes --------------------------------------------------

  ClassAtom parse_class_atom(char32_t c, std::size_t start) {
    if (c != '\\') return {c};
    if (at_end()) fail("unterminated character set", start);
    const char32_t escaped = take();
    switch (escaped) {
      case 'd': case 'D': case 's': case 'S': case 'w': case 'W':
        return {std::nullopt, escaped};
      case 'b':
        return {0x08};
      default: break;
    }
    if (escaped >= '0' && escaped <= '7') return {read_octal(escaped - '0', 2, start)};
    return {parse_code_point_escape(escaped, start)};
  }

  void add_to_class(const ClassAtom& atom, ClassContents& contents) const {
    if (atom.code_point) {
      contents.ranges.push_back({*atom.code_point, *atom.code_point});
    } else {
      add_shorthand_to_class(atom.shorthand, contents);
    }
  }

  Item parse_class(std::size_t start) {
    const bool negated = take_if('^');
    ClassContents contents;
    bool empty = true;  // a ']' right after '[' or '[^' is a member
    while (true) {
      if (at_end()) fail("unterminated character set", start);
      const std::size_t atom_start = pos_;
      const char32_t c = take();
      if (c == ']' && !empty) break;
      empty = false;
      const ClassAtom first = parse_class_atom(c, atom_start);
      if (!take_if('-')) {
        add_to_class(first, contents);
        continue;
      }
      if (at_end()) fail("unterminated character set", start);
      const std::size_t second_start = pos_;
      const char32_t d = take();
      if (d == ']') {  // a '-' before the closing bracket is a member
        add_to_class(first, contents);
        contents.ranges.push_back({'-', '-'});
        break;
      }
      const ClassAtom second = parse_class_atom(d, second_start);
      if (!first.code_point || !second.code_point || *second.code_point < *first.code_point) {
        fail("bad character range " + source_text(atom_start, pos_), atom_start);
      }
      contents.ranges.push_back({*first.code_point, *second.code_point});
    }
    emit_class(contents, negated);
    const auto ascii_word_only = [](CodePointRange range) {
      if (range.last >= 0x80) return false;
      for (char32_t c = range.first; c <= range.last; ++c) {
        if (!is_ascii_word(c)) return false;
      }
      return true;
    };
    const bool word = !negated && !contents.ranges.empty() && contents.builtin_items.empty() &&
                      !contents.has_non_word &&
                      std::all_of(contents.ranges.begin(), contents.ranges.end(), ascii_word_only);
    return {ItemKind::other, one_character(word)};
  }

  // One piece of a class as PCRE2 text that matches one code point, and
  // its complement.
  struct ClassPart {
    std::string members;
    std::string others;
  };

  // PCRE2 classes cannot hold the complement of a union, nor a case-
  // sensitive part in a caseless class, so a class may become several parts:
  // [x\W] becomes (?:[x]|[^w]) and [^x\W] becomes (?:(?![x])[w]).
  void emit_class(const ClassContents& contents, bool negated) {
    RangeList ranges;
    for (const CodePointRange& range : contents.ranges) append_without_surrogates(ranges, range);
    std::u32string spelled_out;
    if (flags_ & kIgnoreCase) ranges = without_case_rule_exceptions(ranges, spelled_out);
    std::vector<ClassPart> parts;
    const std::string items = class_items(ranges) + contents.builtin_items;
    if (!items.empty()) parts.push_back({bracketed("[", items), bracketed("[^", items)});
    if (contents.has_non_word) {
      parts.push_back({bracketed("[^", kPropertyWordItems), bracketed("[", kPropertyWordItems)});
    }
    if (!spelled_out.empty()) {
      const std::string exact = class_items(single_code_points(spelled_out));
      parts.push_back({"(?-i:[" + exact + "])", "(?-i:[^" + exact + "])"});
    }
    if (parts.empty()) {
      // Only surrogates, which no text contains.
      out_ += negated ? std::string("(?s:.)") : std::string(kNeverMatches);
    } else if (parts.size() == 1) {
      out_ += negated ? parts[0].others : parts[0].members;
    } else if (negated) {
      out_ += "(?:(?!";
      for (std::size_t i = 0; i + 1 < parts.size(); ++i) out_ += (i ? "|" : "") + parts[i].members;
      out_ += ")" + parts.back().others + ")";
    } else {
      out_ += "(?:";
      for (std::size_t i = 0; i < parts.size(); ++i) out_ += (i ? "|" : "") + parts[i].members;
      out_ += ")";
    }
  }

  // ranges less the case rule's exceptions, whose equals are added to
  // spelled_out instead.
  static RangeList without_case_rule_exceptions(const RangeList& ranges, std::u32string& spelled_out) {
    const CaseRuleExceptions& exceptions = CaseRuleExceptions::get();
    RangeList kept;
    for (CodePointRange range : ranges) {
      for (const char32_t c : exceptions.code_points()) {
        if (c < range.first || c > range.last) continue;
        spelled_out += *exceptions.equals_of(c);
        if (c > range.first) kept.push_back({range.first, c - 1});
        if (c == range.last) {
          range.first = 1;  // nothing left
          range.last = 0;
          break;
        }
        range.first = c + 1;
      }
      if (range.first <= range.last) kept.push_back(range);
    }
    std::sort(spelled_out.begin(), spelled_out.end());
    spelled_out.erase(std::unique(spelled_out.begin(), spelled_out.end()), spelled_out.end());
    return kept;
  }

  static RangeList single_code_points(const std::u32string& code_points) {
    RangeList ranges;
    for (const char32_t c : code_points) ranges.push_back({c, c});
    return ranges;
  }

  // --- groups -------------------------------------------------------------

  Item parse_group(std::size_t start, bool flags_may_follow) {
    if (!take_if('?')) return parse_capturing_group(start, U"");
    if (at_end()) fail("unexpected end of pattern", pos_);
    const char32_t c = take();
    switch (c) {
      case ':': return parse_group_body(start, "(?:", flags_);
      case '=': return parse_lookaround(start, "(?=");
      case '!': return parse_lookaround(start, "(?!");
      case '>': return parse_atomic_group(start);
      case '#': return skip_comment(start);
      case 'P': return parse_p_extension(start);
      case '<':
        if (take_if('=')) return parse_lookbehind(start, "(?<=");
        if (take_if('!')) return parse_lookbehind(start, "(?<!");
        fail("unknown extension ?<" + source_text(pos_, pos_ + 1) +
                 " (named groups are written (?P<name>...))",
             start);
      case '(': fail("conditional groups are not supported", start);
      default: break;
    }
    if (c == '-' || flag_bit(c) || c == 'L') return parse_flag_group(c, start, flags_may_follow);
    fail("unknown extension ?" + source_text(pos_ - 1, pos_), start);
  }

  // PCRE2 10.42's JIT mishandled atomic groups (with lazy repeats inside,
  // above all); 10.46's matches them as its interpreter does (the fuzzer,
  // and the regression table in the regex tests), so they pass as they are.
  Item parse_atomic_group(std::size_t start) { return parse_group_body(start, "(?>", flags_); }

  // The translation has capturing groups of its own, so PCRE2's group
  // numbers are known only once the whole expression is written. Until
  // then each capturing group carries a tag and each back-reference names
  // that tag; resolve_capture_tags turns them into numbers. The marker
  // bytes never occur otherwise: controls are always written as \x{..}.
  static std::string capture_opening(std::size_t tag) { return "(\x01" + std::to_string(tag) + "\x01"; }
  static std::string reference_to(std::size_t tag) { return "\x02" + std::to_string(tag) + "\x02"; }
  static std::string number_of(std::size_t tag) { return "\x03" + std::to_string(tag) + "\x03"; }

  void resolve_capture_tags() {
    std::vector<std::size_t> number_of_tag(capture_tags_ + 1, 0);
    std::size_t captures = 0;
    for (std::size_t i = 0; i < out_.size(); ++i) {
      if (out_[i] == '\x01' && i > 0 && out_[i - 1] == '(') number_of_tag[tag_at(i)] = ++captures;
    }
    std::string resolved;
    for (std::size_t i = 0; i < out_.size(); ++i) {
      if (out_[i] == '\x01' || out_[i] == '\x02' || out_[i] == '\x03') {
        const std::size_t tag = tag_at(i);
        if (out_[i] == '\x02') resolved += "\\g{" + std::to_string(number_of_tag[tag]) + "}";
        if (out_[i] == '\x03') resolved += std::to_string(number_of_tag[tag]);
        i = out_.find(out_[i], i + 1);
      } else {
        resolved += out_[i];
      }
    }
    out_ = std::move(resolved);
  }

  std::size_t tag_at(std::size_t marker) const { return std::stoul(out_.substr(marker + 1, 20)); }

  Item skip_comment(std::size_t start) {
    while (!at_end() && peek() != ')') ++pos_;
    if (!take_if(')')) fail("missing ), unterminated comment", start);
    return {ItemKind::none, {}};
  }

  // The body of any group up to its ')', parsed with the given flags.
  Item parse_group_body(std::size_t start, const std::string& opening, unsigned flags) {
    // The parser recurses once per level, so the cap also bounds its stack.
    if (nesting_ == kMaxGroupNesting) fail("too deeply nested", start);
    ++nesting_;
    const unsigned outer_flags = flags_;
    flags_ = flags;
    out_ += opening;
    const Width width = parse_alternation(/*depth=*/1);
    if (!take_if(')')) fail("missing ), unterminated subpattern", start);
    out_ += ')';
    flags_ = outer_flags;
    --nesting_;
    return {ItemKind::other, width};
  }

  Item parse_capturing_group(std::size_t start, std::u32string name) {
    const std::size_t tag = ++capture_tags_;
    groups_.push_back({std::move(name), false, {}, tag});
    const std::size_t index = groups_.size() - 1;
    const Item item = parse_group_body(start, capture_opening(tag), flags_);
    groups_[index].closed = true;
    groups_[index].width = item.width;
    return item;
  }

  Item parse_lookaround(std::size_t start, const std::string& opening) {
    parse_group_body(start, opening, flags_);
    return {ItemKind::other, {}};
  }

  Item parse_lookbehind(std::size_t start, const std::string& opening) {
    const std::optional<std::size_t> outer_floor = lookbehind_group_floor_;
    if (!lookbehind_group_floor_) lookbehind_group_floor_ = groups_.size();
    const Item body = parse_group_body(start, opening, flags_);
    lookbehind_group_floor_ = outer_floor;
    if (body.width.min != body.width.max) fail("look-behind requires fixed-width pattern", start);
    return {ItemKind::other, {}};
  }

  Item parse_p_extension(std::size_t start) {
    if (take_if('<')) {
      std::u32string name = read_group_name('>', start);
      if (find_group(name)) fail("redefinition of group name '" + to_utf8(name) + "'", start);
      return parse_capturing_group(start, std::move(name));
    }
    if (take_if('=')) {
      const std::u32string name = read_group_name(')', start);
      const std::optional<std::size_t> number = find_group(name);
      if (!number) fail("unknown group name '" + to_utf8(name) + "'", start);
      return reference_group(*number, start);
    }
    if (at_end()) fail("unexpected end of pattern", pos_);
    fail("unknown extension ?P" + source_text(pos_, pos_ + 1), start);
  }

  static std::string to_utf8(const std::u32string& text) {
    std::string utf8;
    for (const char32_t c : text) append_utf8(utf8, c);
    return utf8;
  }

  std::u32string read_group_name(char32_t terminator, std::size_t start) {
    const std::size_t name_start = pos_;
    while (!at_end() && peek() != terminator) ++pos_;
    if (at_end()) {
      fail(std::string("missing ") + static_cast<char>(terminator) + ", unterminated name", start);
    }
    std::u32string name = text_.substr(name_start, pos_ - name_start);
    ++pos_;
    if (name.empty()) fail("missing group name", start);
    if (!is_identifier(name)) fail("bad character in group name '" + to_utf8(name) + "'", start);
    return name;
  }

  static bool is_identifier(const std::u32string& name) {
    const auto starts = [](char32_t c) { return c == '_' || u_hasBinaryProperty(c, UCHAR_XID_START); };
    const auto continues = [](char32_t c) { return u_hasBinaryProperty(c, UCHAR_XID_CONTINUE) != 0; };
    return starts(name[0]) && std::all_of(name.begin() + 1, name.end(), continues);
  }

  // Group number (1-based) of a named group.
  std::optional<std::size_t> find_group(const std::u32string& name) const {
    for (std::size_t i = 0; i < groups_.size(); ++i) {
      if (groups_[i].name == name) return i + 1;
    }
    return std::nullopt;
  }

  Item reference_group(std::size_t number, std::size_t start) {
    if (number == 0 || number > groups_.size()) {
      fail("invalid group reference " + std::to_string(number), start);
    }
    const CaptureGroup& group = groups_[number - 1];
    if (!group.closed) fail("cannot refer to an open group", start);
    if (lookbehind_group_floor_ && number > *lookbehind_group_floor_) {
      fail("cannot refer to group defined in the same lookbehind subpattern", start);
    }
    if (flags_ & kIgnoreCase) {
      emit_caseless_reference(group.tag);
    } else {
      out_ += reference_to(group.tag);
    }
    return {ItemKind::other, group.width};
  }

  // PCRE2 compares a back-reference caselessly by its own closed sets of
  // equal characters, which hold pairs the case rule keeps apart (ϑ and ϴ,
  // the ligatures ſt and st). The text it accepts is captured too, and a
  // callout compares the two by the rule (the engine's matcher answers it);
  // where they differ PCRE2 backtracks as if the reference had failed.
  void emit_caseless_reference(std::size_t referred_tag) {
    const std::size_t compared_tag = ++capture_tags_;
    out_ += "(?:" + capture_opening(compared_tag) + reference_to(referred_tag) + ")(?C\"" +
            number_of(referred_tag) + " " + number_of(compared_tag) + "\"))";
  }

  // (?flags) at the very start of the expression, or (?on-off:...) anywhere.
  Item parse_flag_group(char32_t c, std::size_t start, bool flags_may_follow) {
    unsigned on = 0;
    unsigned off = 0;
    if (c != '-') {
      while (true) {
        on |= read_flag(c, start);
        if (at_end()) fail("missing -, : or )", pos_);
        c = take();
        if (c == ')' || c == '-' || c == ':') break;
        if (!flag_bit(c) && c != 'L') {
          fail(is_ascii_letter(c) ? "unknown flag" : "missing -, : or )", pos_ - 1);
        }
      }
    }
    if (c == ')') return apply_expression_flags(on, start, flags_may_follow);
    if (c == '-') {
      if (at_end()) fail("missing flag", pos_);
      c = take();
      if (!flag_bit(c) && c != 'L') fail(is_ascii_letter(c) ? "unknown flag" : "missing flag", pos_ - 1);
      while (true) {
        const unsigned bit = read_flag(c, start);
        if (bit & (kAscii | kUnicode)) fail("bad inline flags: cannot turn off flags 'a', 'u' and 'L'", start);
        off |= bit;
        if (at_end()) fail("missing :", pos_);
        c = take();
        if (c == ':') break;
        if (!flag_bit(c) && c != 'L') fail(is_ascii_letter(c) ? "unknown flag" : "missing :", pos_ - 1);
      }
    }
    if (on & off) fail("bad inline flags: flag turned on and off", start);
    const std::string on_letters = pcre2_flag_letters(on);
    const std::string off_letters = pcre2_flag_letters(off);
    const std::string opening =
        "(?" + on_letters + (off_letters.empty() ? "" : "-" + off_letters) + ":";
    return parse_group_body(start, opening, with_flags(flags_, on, off));
  }

  unsigned read_flag(char32_t c, std::size_t start) {
    if (c == 'L') fail("bad inline flags: cannot use 'L' flag with a str pattern", start);
    return *flag_bit(c);
  }

  static unsigned with_flags(unsigned flags, unsigned on, unsigned off) {
    if (on & kAscii) flags &= ~kUnicode;
    if (on & kUnicode) flags &= ~kAscii;
    return (flags | on) & ~off;
  }

  Item apply_expression_flags(unsigned on, std::size_t start, bool flags_may_follow) {
    if (!flags_may_follow) fail("global flags not at the start of the expression", start);
    if ((on & kAscii) && (on & kUnicode)) fail("bad inline flags: flags 'a', 'u' and 'L' are incompatible", start);
    flags_ = with_flags(flags_, on, 0);
    return {ItemKind::none, {}};
  }

  std::u32string text_;
  std::size_t pos_ = 0;
  std::string out_;
  unsigned flags_;
  WordClassForm word_form_;
  std::vector<CaptureGroup> groups_;
  // Groups numbered above this one were opened inside the look-behind being
  // parsed, if any.
  std::optional<std::size_t> lookbehind_group_floor_;
  int nesting_ = 0;  // groups open at pos_
  std::size_t capture_tags_ = 0;
};

std::u32string decode(std::string_view utf8) {
  std::u32string code_points;
  std::size_t pos = 0;
  while (pos < utf8.size()) code_points.push_back(next_code_point(utf8, pos));
  return code_points;
}

struct ReleaseNumber {
  int major = 0;
  int minor = 0;
  auto operator<=>(const ReleaseNumber&) const = default;
};

std::string linked_pcre2_version() {
  char version[32] = {};
  pcre2_config(PCRE2_CONFIG_VERSION, version);
  return version;
}

ReleaseNumber release_number(std::string_view pcre2_version) {
  ReleaseNumber number;
  std::sscanf(std::string(pcre2_version).c_str(), "%d.%d", &number.major, &number.minor);
  return number;
}

}  // namespace

bool equal_by_case_rule(char32_t a, char32_t b) {
  if (a == b) return true;
  const auto lower = [](char32_t c) { return u_tolower(static_cast<UChar32>(c)); };
  const auto upper = [](char32_t c) { return u_toupper(static_cast<UChar32>(c)); };
  return lower(a) == lower(b) || upper(a) == upper(b);
}

WordClassForm word_class_form_for_linked_pcre2() {
  const bool word_has_marks = release_number(linked_pcre2_version()) >= ReleaseNumber{10, 43};
  return word_has_marks ? WordClassForm::unicode_properties : WordClassForm::pcre2_builtin;
}

Result<TranslatedPattern> translate_expression(std::string_view expression, bool case_sensitive) {
  return translate_expression(expression, case_sensitive, word_class_form_for_linked_pcre2());
}

Result<TranslatedPattern> translate_expression(std::string_view expression, bool case_sensitive,
                                               WordClassForm word_form) {
  if (const std::optional<std::size_t> bad = find_invalid_utf8(expression)) {
    return Failure{"invalid UTF-8 at byte " + std::to_string(*bad)};
  }
  try {
    return Translator(decode(expression), case_sensitive, word_form)
        .run();
  } catch (const SyntaxError& error) {
    return Failure{error.message + " at position " + std::to_string(error.position)};
  }
}

}  // namespace quorvel
