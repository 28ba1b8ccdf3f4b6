#include "core/regex/regex_engine.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include <functional>
#include <limits>
#include <numeric>

#include "core/regex/alternation_split.h"
#include "core/regex/caseless_reference.h"
#include "core/regex/pcre2_handles.h"

#include "core/base/text.h"
#include "core/base/unbounded.h"

namespace quorvel {

namespace {

std::string pcre2_error_text(int error_code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(error_code, buffer, sizeof buffer);
  if (length < 0) return "error " + std::to_string(error_code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// How far past the asked window the parts of a word list search: a part's
// attempt at a position costs about as much as the word there is long, so
// this bounds one call to a few milliseconds.
constexpr std::size_t kWordListLookahead = 256 * 1024;

// Backtracking budget of one match attempt. PCRE2's default (10 million) is
// kept: a catastrophic expression such as (\w+\s?)+$ gives up within a
// second, while ordinary expressions never come near it.
constexpr std::uint32_t kMatchLimit = 10'000'000;
// Budgets of the interpreter, which runs only where the JIT is unavailable.
constexpr std::uint32_t kDepthLimit = 2'000'000;
constexpr PCRE2_SIZE kHeapLimitKibibytes = 512 * 1024;

// The JIT first runs on its small default stack. A group repeated over a
// long stretch of text, such as (?:.|\n)* over a whole file, needs about 32
// bytes of stack per repetition; for those a large stack is made on demand,
// enough for about eight million repetitions. It is only reserved address
// space until used.
constexpr std::size_t kLargeJitStackStart = 1024 * 1024;
constexpr std::size_t kLargeJitStackMax = 256 * 1024 * 1024;

std::string describe_match_error(int error_code, std::uint32_t code_point_offset) {
  const std::string where = " (match attempt from code point " + std::to_string(code_point_offset) + ")";
  switch (error_code) {
    case PCRE2_ERROR_MATCHLIMIT:
      return "the expression backtracks too much and matching gave up" + where +
             "; nested repetitions such as (a+)+ are the usual cause";
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT:
    case PCRE2_ERROR_NOMEMORY:
      return "the match needs too much memory and matching gave up" + where +
             "; a group repeated over a very long stretch of text is the usual cause";
    default:
      return "matching failed: " + pcre2_error_text(error_code) + where;
  }
}

}  // namespace

int compare_caseless_reference(pcre2_callout_block* block, void*) {
  unsigned referred = 0;
  unsigned compared = 0;
  if (block->callout_string == nullptr ||
      std::sscanf(reinterpret_cast<const char*>(block->callout_string), "%u %u", &referred, &compared) != 2 ||
      compared >= block->capture_top) {
    return 0;
  }
  const auto text_of = [&](unsigned group) {
    const PCRE2_SIZE start = block->offset_vector[2 * group];
    const PCRE2_SIZE end = block->offset_vector[2 * group + 1];
    return std::string_view(reinterpret_cast<const char*>(block->subject) + start, end - start);
  };
  const std::string_view a = text_of(referred);
  const std::string_view b = text_of(compared);
  std::size_t at_a = 0;
  std::size_t at_b = 0;
  while (at_a < a.size() && at_b < b.size()) {
    if (!equal_by_case_rule(next_code_point(a, at_a), next_code_point(b, at_b))) return 1;
  }
  return at_a == a.size() && at_b == b.size() ? 0 : 1;
}

struct Regex::Compiled {
  pcre2::Code code;
  bool jit_compiled = false;
  std::optional<SkipHint> skip_hint;
  std::uint64_t max_match_code_points = kUnbounded;
};

// A word list searched in one pass. starts finds, left to right, each
// position where the context before the words holds and one of their first
// characters stands; that context consumes nothing, so a match of the list
// begins there with its word. From there the tree of the words' characters
// is walked along the text (comparing by the case rule where case is
// ignored), which gives every word that matches there; the list as written
// takes the earliest of them after which tail (what follows the words)
// matches, and its match ends where tail's does. tail and starts see the
// whole text, so look-arounds read what lies around the position. The walk
// costs what the text's word is long, however many words the list has.
struct Regex::WordTree {
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  struct Node {
    std::uint32_t first_child = 0;  // into children: a node's children lie together
    std::uint32_t child_count = 0;
    std::uint32_t word = kNone;     // the earliest alternative that the path from the root spells
    bool has_child_beyond_ascii = false;
  };
  struct Child {
    char32_t key;
    std::uint32_t node;
    bool operator<(char32_t other) const { return key < other; }
  };
  std::vector<Node> nodes;  // the root first
  std::vector<Child> children;  // by key within a node
  bool ignores_case = false;
  std::shared_ptr<const Compiled> starts;
  std::shared_ptr<const Compiled> tail;  // null where nothing follows the words

  // A character as the tree keys it: an ASCII letter in lower case where
  // case is ignored, among ASCII characters the only ones equal by the case
  // rule. Others stand as they are, and are compared by the rule.
  char32_t key_of(char32_t c) const { return ignores_case && is_ascii_letter(c) ? c | 0x20 : c; }

  bool matches(char32_t text_character, char32_t key) const {
    if (!ignores_case) return text_character == key;
    if (text_character < 0x80 && key < 0x80) return key_of(text_character) == key;
    return equal_by_case_rule(text_character, key);
  }

  // The child of node under key, or kNone.
  std::uint32_t child(const Node& node, char32_t key) const {
    const auto first = children.begin() + node.first_child;
    const auto last = first + node.child_count;
    const auto found = std::lower_bound(first, last, key);
    return found != last && found->key == key ? found->node : kNone;
  }

  std::size_t memory_bytes() const {
    return sizeof(WordTree) + nodes.capacity() * sizeof(Node) + children.capacity() * sizeof(Child);
  }
};

// Match data, match context and JIT stack of one matcher, shared by the
// parts of a split expression, and each part's last answer.
struct Regex::Matcher::State {
  State(Parts parts, bool parts_look_ahead, std::shared_ptr<const WordTree> word_tree, std::string_view text)
      : parts(std::move(parts)),
        parts_look_ahead(parts_look_ahead),
        word_tree(std::move(word_tree)),
        text(text),
        match_data(pcre2_match_data_create(1, nullptr)),
        context(pcre2_match_context_create(nullptr)),
        answers(this->parts.size()) {
    // Only the whole match's offsets are read, so one pair suffices whatever
    // the number of groups.
    if (!match_data || !context) throw std::bad_alloc();
    pcre2_set_match_limit(context.get(), kMatchLimit);
    pcre2_set_depth_limit(context.get(), kDepthLimit);
    pcre2_set_heap_limit(context.get(), kHeapLimitKibibytes);
    pcre2_set_callout(context.get(), compare_caseless_reference, nullptr);
  }

  // What one part found for one question. The leftmost match from `from`
  // is also the leftmost from any later position up to its start, so a part
  // whose match lies ahead is not asked again until the search passes it.
  struct Answer {
    bool known = false;
    std::size_t from = 0;
    std::size_t last_start = 0;
    bool refuse_empty_at_from = false;
    std::optional<ByteSpan> span;

    // A span may lie beyond new_last_start: the caller looks past it.
    bool still_holds(std::size_t new_from, std::size_t new_last_start, bool refuse_empty) const {
      if (!known || new_from < from || (new_from == from && refuse_empty != refuse_empty_at_from)) return false;
      if (!span) return new_last_start <= last_start;
      if (new_from > span->start) return false;
      // Refusing an empty match at its start changes an empty answer.
      return new_from < span->start || !refuse_empty || span->end > span->start;
    }
  };

  std::optional<ByteSpan> find_in(const Compiled& compiled, std::size_t from, std::size_t last_start,
                                  bool refuse_empty_at_from);
  // A word tree's leftmost match (its matches are never empty).
  std::optional<ByteSpan> find_word(std::size_t from, std::size_t last_start);
  // The list's match at position, where starts found one may begin.
  std::optional<ByteSpan> word_at(std::size_t position);

  Parts parts;
  bool parts_look_ahead;
  std::shared_ptr<const WordTree> word_tree;
  // The words that match at one position and where each ends, and the
  // walk's branches not yet taken (node and text position), kept to spare
  // an allocation per position.
  std::vector<std::pair<std::uint32_t, std::size_t>> words_found;
  std::vector<std::pair<std::uint32_t, std::size_t>> branches;
  std::string_view text;
  pcre2::MatchData match_data;
  pcre2::MatchContext context;
  pcre2::JitStack large_jit_stack;  // made when first needed
  std::vector<Answer> answers;      // by part, for split expressions
  std::optional<Failure> failure;   // why the last find failed
};

namespace {

// True when some part of the pattern may match without regard to case: the
// whole of it, or a group under an inline (?i) or (?i:.
bool may_ignore_case(std::string_view pattern, std::uint32_t options) {
  if ((options & PCRE2_CASELESS) != 0) return true;
  for (std::size_t at = pattern.find("(?"); at != std::string_view::npos; at = pattern.find("(?", at + 2)) {
    for (std::size_t flag = at + 2; flag < pattern.size() && (is_ascii_letter(pattern[flag]) || pattern[flag] == '-' || pattern[flag] == '^'); ++flag) {
      if (pattern[flag] == 'i') return true;
    }
  }
  return false;
}

// How much PCRE2 knows of where a match starts, and so can skip ahead to on
// its own.
enum class StartKnowledge {
  none,       // any byte may start a match, as far as PCRE2 knows
  loose,      // a set of first bytes that admits most bytes ([^.!?\n], say)
  selective   // the first character, or a set of first bytes that rules out most
};

StartKnowledge start_knowledge(const pcre2_code* code) {
  std::uint32_t first_type = 0;
  const std::uint8_t* first_bytes = nullptr;
  if (pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODETYPE, &first_type) != 0) return StartKnowledge::selective;
  if (pcre2_pattern_info(code, PCRE2_INFO_FIRSTBITMAP, &first_bytes) != 0) return StartKnowledge::selective;
  if (first_type != 0) return StartKnowledge::selective;
  if (first_bytes == nullptr) return StartKnowledge::none;
  int admitted = 0;
  for (int i = 0; i < 32; ++i) admitted += std::popcount(first_bytes[i]);
  constexpr int kSelectiveBytes = 64;  // a quarter of all byte values
  return admitted <= kSelectiveBytes ? StartKnowledge::selective : StartKnowledge::loose;
}

// The bytes PCRE2 found that every match must contain one of, where a byte
// search finds them exactly and PCRE2 has no selective start information of
// its own: where it knows the first character, or a small set of first
// bytes, its own search for a start is faster than a call per occurrence of
// the byte. A letter is common, so a loose set of first bytes already beats
// it; a rare byte such as ? beats a set that admits nearly every byte. The
// byte is an ASCII character other than a letter, which case folding never
// pairs with another character, or an ASCII letter with its other case
// where case may be ignored. K, S and I
// are left out: the Kelvin sign and the long s fold to the first two (PCRE2
// 10.42 reports neither in that case anyway), and the dotted and dotless i
// to I under Turkish rules, which a later PCRE2 can apply. A positive
// look-ahead may be where PCRE2 found the byte, beyond the match's end, so
// patterns with one (or a look-behind, or \K) get none.
std::optional<Regex::SkipHint> skip_hint_of(const pcre2_code* code, std::string_view pattern, std::uint32_t options,
                                            std::uint64_t max_match_code_points) {
  const StartKnowledge starts = start_knowledge(code);
  if (max_match_code_points == kUnbounded || starts == StartKnowledge::selective) return std::nullopt;
  for (const std::string_view beyond_match : {"(?=", "(?<=", "\\K"}) {
    if (pattern.find(beyond_match) != std::string_view::npos) return std::nullopt;
  }
  std::uint32_t has_required = 0;
  std::uint32_t required = 0;
  if (pcre2_pattern_info(code, PCRE2_INFO_LASTCODETYPE, &has_required) != 0 || has_required != 1) return std::nullopt;
  if (pcre2_pattern_info(code, PCRE2_INFO_LASTCODEUNIT, &required) != 0) return std::nullopt;
  if (required >= 0x80) return std::nullopt;
  const auto byte = static_cast<unsigned char>(required);
  if (is_ascii_letter(byte) && starts == StartKnowledge::loose) return std::nullopt;
  if (!is_ascii_letter(byte) || !may_ignore_case(pattern, options)) {
    return Regex::SkipHint{byte, byte, max_match_code_points};
  }
  const auto lower = static_cast<unsigned char>(byte | 0x20);
  if (lower == 'k' || lower == 's' || lower == 'i') return std::nullopt;
  return Regex::SkipHint{lower, static_cast<unsigned char>(lower & ~0x20), max_match_code_points};
}

}  // namespace

Result<Regex> Regex::compile(std::string_view expression, bool case_sensitive) {
  return compile(expression, case_sensitive, word_class_form_for_linked_pcre2());
}

Result<Regex> Regex::compile(std::string_view expression, bool case_sensitive, WordClassForm word_form) {
  const std::optional<SplitAlternation> split = split_top_level_alternation(expression, case_sensitive);
  const bool is_long_list = split && split->alternatives.size() >= kFactoredListSize;
  if (is_long_list && split->is_literal_list()) {
    // A list of plain words that fits in one code as a tree of common
    // beginnings is searched fastest by PCRE2 alone: its scan leaves the
    // JIT's code only for a match, where the tree of words is entered at
    // every position where a word may begin.
    if (split->is_word_list()) {
      std::vector<std::size_t> all(split->alternatives.size());
      std::iota(all.begin(), all.end(), std::size_t{0});
      bool too_large = false;
      Result<std::shared_ptr<Compiled>> one = compile_whole(split->factored_part(all), case_sensitive, word_form, too_large);
      if (one) return Regex(Parts{one.value()}, /*is_word_list=*/true);
    }
    if (std::shared_ptr<const WordTree> tree = compile_word_tree(*split, case_sensitive, word_form)) {
      return Regex(Parts{}, /*is_word_list=*/true, std::move(tree));
    }
  }
  if (is_long_list && split->is_word_list()) {
    std::optional<Parts> parts = compile_word_list(*split, case_sensitive, word_form);
    if (parts) return Regex(std::move(*parts), /*is_word_list=*/true);
    // Compiled as written below, which says why it fails.
  }
  bool too_large = false;
  Result<std::shared_ptr<Compiled>> whole = compile_whole(expression, case_sensitive, word_form, too_large);
  if (whole) return Regex(Parts{whole.value()});
  if (!too_large || !split) return Failure{whole.failure()};
  // Halves until every part compiles; a single alternative too large fails
  // as the whole did.
  Parts parts;
  const std::function<bool(std::size_t, std::size_t)> compile_alternatives = [&](std::size_t first, std::size_t last) {
    std::vector<std::size_t> chosen(last - first);
    std::iota(chosen.begin(), chosen.end(), first);
    bool part_too_large = false;
    Result<std::shared_ptr<Compiled>> part =
        compile_whole(split->factored_part(chosen), case_sensitive, word_form, part_too_large);
    if (part) {
      parts.push_back(part.value());
      return true;
    }
    if (!part_too_large || last - first < 2) return false;
    const std::size_t middle = first + (last - first) / 2;
    return compile_alternatives(first, middle) && compile_alternatives(middle, last);
  };
  if (!compile_alternatives(0, split->alternatives.size())) return Failure{whole.failure()};
  return Regex(std::move(parts));
}

// A word list as a tree of common beginnings (alternation_split.h), in one
// part if it fits, else in parts by first letter: a part then looks only at
// positions where one of its letters stands. Letters are added to a part
// while it fits, so that parts are few; a letter's words too many for one
// part are halved in their order, the earlier half the earlier part. Only
// the parts kept are compiled by the JIT.
std::optional<Regex::Parts> Regex::compile_word_list(const SplitAlternation& split, bool case_sensitive,
                                                     WordClassForm word_form) {
  using Group = std::vector<std::size_t>;
  std::vector<Group> groups = split.first_character_groups();
  if (groups.empty()) {
    // An empty word: no regrouping, only halves in order.
    groups.emplace_back(split.alternatives.size());
    std::iota(groups.front().begin(), groups.front().end(), std::size_t{0});
  }
  const auto compile_part = [&](const Group& chosen, bool& too_large) {
    too_large = false;
    return compile_whole(split.factored_part(chosen), case_sensitive, word_form, too_large, Jit::later);
  };
  const auto with_jit = [](std::shared_ptr<Compiled> part) {
    compile_jit(*part);
    return std::shared_ptr<const Compiled>(std::move(part));
  };
  Parts parts;
  // A group too large for one part: halves in order, until each fits.
  const std::function<bool(const Group&)> compile_in_halves = [&](const Group& group) {
    bool too_large = false;
    Result<std::shared_ptr<Compiled>> part = compile_part(group, too_large);
    if (part) {
      parts.push_back(with_jit(part.value()));
      return true;
    }
    if (!too_large || group.size() < 2) return false;
    const auto middle = group.begin() + static_cast<std::ptrdiff_t>(group.size() / 2);
    return compile_in_halves(Group(group.begin(), middle)) && compile_in_halves(Group(middle, group.end()));
  };
  Group filling;  // the alternatives of the part being filled, ascending
  std::shared_ptr<Compiled> filled;
  for (const Group& group : groups) {
    Group joined;
    std::merge(filling.begin(), filling.end(), group.begin(), group.end(), std::back_inserter(joined));
    bool too_large = false;
    Result<std::shared_ptr<Compiled>> part = compile_part(joined, too_large);
    if (part) {
      filling = std::move(joined);
      filled = part.value();
      continue;
    }
    if (!too_large) return std::nullopt;
    if (filled) {
      parts.push_back(with_jit(std::move(filled)));
      filled.reset();
      filling.clear();
      part = compile_part(group, too_large);
      if (part) {
        filling = group;
        filled = part.value();
        continue;
      }
      if (!too_large) return std::nullopt;
    }
    if (!compile_in_halves(group)) return std::nullopt;
  }
  if (filled) parts.push_back(with_jit(std::move(filled)));
  return parts;
}

std::shared_ptr<const Regex::WordTree> Regex::compile_word_tree(const SplitAlternation& split, bool case_sensitive,
                                                              WordClassForm word_form) {
  const std::optional<std::string> starts = split.start_expression();
  if (!starts) return nullptr;
  bool too_large = false;
  Result<std::shared_ptr<Compiled>> compiled_starts = compile_whole(*starts, case_sensitive, word_form, too_large);
  // Its matches span more than the first character where the context
  // before the words consumes text: a match then begins before its word.
  if (!compiled_starts || compiled_starts.value()->max_match_code_points != 1) return nullptr;
  auto tree = std::make_shared<WordTree>();
  tree->starts = compiled_starts.value();
  tree->ignores_case = split.ignores_case;
  if (const std::string tail = split.tail_expression(); !tail.empty()) {
    Result<std::shared_ptr<Compiled>> compiled_tail = compile_whole(tail, case_sensitive, word_form, too_large);
    if (!compiled_tail) return nullptr;
    tree->tail = compiled_tail.value();
  }

  // The words' keys in order, the earlier alternative first among equal
  // keys; a node's words then come as one run, its children's in turn.
  std::vector<std::u32string> keys;
  keys.reserve(split.alternatives.size());
  for (const std::string_view word : split.alternatives) {
    std::u32string key;
    for (std::size_t at = 0; at < word.size();) key += tree->key_of(next_code_point(word, at));
    keys.push_back(std::move(key));
  }
  std::vector<std::uint32_t> order(keys.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
  // Breadth first, so that each node's children are made together: a node
  // holds the run of words [first, last) that share its path of depth.
  struct Pending {
    std::uint32_t node;
    std::size_t first;
    std::size_t last;
    std::size_t depth;
  };
  tree->nodes.emplace_back();
  std::vector<Pending> pending = {{0, 0, order.size(), 0}};
  for (std::size_t next = 0; next < pending.size(); ++next) {
    const Pending at = pending[next];
    std::size_t i = at.first;
    // Keys that end here sort first; the earliest alternative is first of them.
    if (i < at.last && keys[order[i]].size() == at.depth) {
      tree->nodes[at.node].word = order[i];
      while (i < at.last && keys[order[i]].size() == at.depth) ++i;
    }
    tree->nodes[at.node].first_child = static_cast<std::uint32_t>(tree->children.size());
    while (i < at.last) {
      const char32_t key = keys[order[i]][at.depth];
      std::size_t end = i;
      while (end < at.last && keys[order[end]][at.depth] == key) ++end;
      const auto child = static_cast<std::uint32_t>(tree->nodes.size());
      tree->nodes.emplace_back();
      tree->children.push_back({key, child});
      ++tree->nodes[at.node].child_count;
      if (key >= 0x80) tree->nodes[at.node].has_child_beyond_ascii = true;
      pending.push_back({child, i, end, at.depth + 1});
      i = end;
    }
  }
  tree->nodes.shrink_to_fit();
  tree->children.shrink_to_fit();
  return tree;
}

Result<std::shared_ptr<Regex::Compiled>> Regex::compile_whole(std::string_view expression, bool case_sensitive,
                                                              WordClassForm word_form, bool& too_large, Jit jit) {
  Result<TranslatedPattern> translated = translate_expression(expression, case_sensitive, word_form);
  if (!translated) return Failure{translated.failure()};

  pcre2::CompileContext context(pcre2_compile_context_create(nullptr));
  if (!context) throw std::bad_alloc();
  // Only LF ends a line for ^, $ and the dot, whatever PCRE2 was built with.
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);

  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  const TranslatedPattern& pattern = translated.value();
  // Owned from the start: an allocation below may throw.
  pcre2::Code code(pcre2_compile(
      reinterpret_cast<PCRE2_SPTR>(pattern.pcre2_pattern.data()), pattern.pcre2_pattern.size(),
      PCRE2_UTF | PCRE2_UCP | PCRE2_NO_UTF_CHECK | PCRE2_USE_OFFSET_LIMIT | pattern.pcre2_options, &error_code, &error_offset,
      context.get()));
  if (!code) {
    // Memory running out is not the pattern author's problem: the search
    // that compiles the expression fails as a whole.
    if (error_code == PCRE2_ERROR_HEAP_FAILED) throw std::bad_alloc();
    // The translator has checked the syntax, so what is left are PCRE2's own
    // limits (look-behind length, pattern size); its offset refers to the
    // translated text and would mislead.
    too_large = error_code == PCRE2_ERROR_PATTERN_TOO_LARGE;
    return Failure{pcre2_error_text(error_code)};
  }
  auto compiled = std::make_shared<Compiled>();
  compiled->code = std::move(code);
  if (jit == Jit::now) compile_jit(*compiled);
  compiled->skip_hint = skip_hint_of(compiled->code.get(), pattern.pcre2_pattern, pattern.pcre2_options, pattern.max_code_points);
  compiled->max_match_code_points = pattern.max_code_points;
  return compiled;
}

void Regex::compile_jit(Compiled& compiled) {
  // Without the JIT matching still works, only slower, so its failure is not
  // the pattern author's problem. A build against a PCRE2 older than 10.46
  // never uses it (cmake/Pcre2.cmake).
#ifdef QUORVEL_PCRE2_WITHOUT_JIT
  compiled.jit_compiled = false;
#else
  compiled.jit_compiled = pcre2_jit_compile(compiled.code.get(), PCRE2_JIT_COMPLETE) == 0;
#endif
}

std::string pcre2_version_text() {
  char version[64] = {};
  pcre2_config(PCRE2_CONFIG_VERSION, version);
  std::string text = version;
#ifdef QUORVEL_PCRE2_WITHOUT_JIT
  text += " (without JIT)";
#endif
  return text;
}

const std::optional<Regex::SkipHint>& Regex::skip_hint() const {
  static const std::optional<SkipHint> none;
  return parts_.size() == 1 ? parts_.front()->skip_hint : none;
}

Regex::Regex(Parts parts, bool is_word_list, std::shared_ptr<const WordTree> word_tree)
    : parts_(std::move(parts)), is_word_list_(is_word_list), word_tree_(std::move(word_tree)) {}

Regex::SearchForm Regex::search_form() const {
  if (word_tree_) return SearchForm::word_tree;
  return parts_.size() == 1 ? SearchForm::whole : SearchForm::parts;
}

bool Regex::uses_jit() const {
  const auto jit = [](const std::shared_ptr<const Compiled>& part) { return !part || part->jit_compiled; };
  return std::all_of(parts_.begin(), parts_.end(), jit) &&
         (!word_tree_ || (jit(word_tree_->starts) && jit(word_tree_->tail)));
}

std::size_t Regex::memory_bytes() const {
  // The allocator's bookkeeping for the shared object and PCRE2's blocks.
  constexpr std::size_t kOverhead = 128;
  const auto bytes_of = [](const std::shared_ptr<const Compiled>& part) -> std::size_t {
    if (!part) return 0;
    std::size_t code_bytes = 0;
    std::size_t jit_bytes = 0;
    pcre2_pattern_info(part->code.get(), PCRE2_INFO_SIZE, &code_bytes);
    if (part->jit_compiled) pcre2_pattern_info(part->code.get(), PCRE2_INFO_JITSIZE, &jit_bytes);
    return code_bytes + jit_bytes + sizeof(Compiled) + kOverhead;
  };
  std::size_t bytes = 0;
  for (const std::shared_ptr<const Compiled>& part : parts_) bytes += bytes_of(part);
  if (word_tree_) {
    bytes += word_tree_->memory_bytes() + kOverhead + bytes_of(word_tree_->starts) + bytes_of(word_tree_->tail);
  }
  return bytes;
}

Regex::Matcher::Matcher(const Regex& regex, std::string_view text)
    : state_(std::make_unique<State>(regex.parts_, regex.is_word_list_, regex.word_tree_, text)) {}
Regex::Matcher::~Matcher() = default;
Regex::Matcher::Matcher(Matcher&&) noexcept = default;
Regex::Matcher& Regex::Matcher::operator=(Matcher&&) noexcept = default;

const std::optional<Failure>& Regex::Matcher::failure() const { return state_->failure; }

std::optional<ByteSpan> Regex::Matcher::find(std::size_t from, std::size_t last_start, bool refuse_empty_at_from) {
  State& state = *state_;
  if (state.word_tree) return state.find_word(from, last_start);
  if (state.parts.size() == 1) return state.find_in(*state.parts.front(), from, last_start, refuse_empty_at_from);
  // The whole expression's match: the leftmost, and among equal starts the
  // one of the earliest alternatives. The parts of a word list look further
  // ahead than asked: between two matches of the whole, every part that
  // has none of its own would otherwise search the same stretch again.
  const std::size_t part_last_start =
      state.parts_look_ahead ? std::max(last_start, std::min(state.text.size(), from + kWordListLookahead))
                             : last_start;
  std::optional<ByteSpan> leftmost;
  for (std::size_t i = 0; i < state.parts.size(); ++i) {
    State::Answer& answer = state.answers[i];
    if (!answer.still_holds(from, last_start, refuse_empty_at_from)) {
      const std::optional<ByteSpan> found =
          state.find_in(*state.parts[i], from, part_last_start, refuse_empty_at_from);
      if (state.failure) return std::nullopt;
      answer = {true, from, part_last_start, refuse_empty_at_from, found};
    }
    if (answer.span && (!leftmost || answer.span->start < leftmost->start)) leftmost = answer.span;
  }
  if (leftmost && leftmost->start > last_start) return std::nullopt;
  return leftmost;
}

std::optional<ByteSpan> Regex::Matcher::State::find_word(std::size_t from, std::size_t last_start) {
  std::size_t position = from;
  while (position <= last_start) {
    const std::optional<ByteSpan> start = find_in(*word_tree->starts, position, last_start, false);
    if (!start) return std::nullopt;
    if (std::optional<ByteSpan> found = word_at(start->start)) return found;
    if (failure) return std::nullopt;
    position = start->end;  // the first character's end: no word begins inside it
  }
  return std::nullopt;
}

std::optional<ByteSpan> Regex::Matcher::State::word_at(std::size_t position) {
  const WordTree& tree = *word_tree;
  words_found.clear();
  branches.assign(1, {0, position});
  while (!branches.empty()) {
    auto [node, at] = branches.back();
    branches.pop_back();
    while (true) {
      const WordTree::Node& here = tree.nodes[node];
      if (here.word != WordTree::kNone) words_found.push_back({here.word, at});
      if (at == text.size() || here.child_count == 0) break;
      const auto byte = static_cast<unsigned char>(text[at]);
      if (byte < 0x80 && !(tree.ignores_case && here.has_child_beyond_ascii)) {
        node = tree.child(here, tree.key_of(byte));
        ++at;
      } else {
        std::size_t after = at;
        const char32_t character = next_code_point(text, after);
        if (tree.ignores_case) {
          // The case rule may equal one character with several keys (i
          // with i, the dotted and the dotless i; capital theta with theta,
          // symbol theta and capital theta symbol): each is a branch.
          for (std::uint32_t i = here.first_child; i < here.first_child + here.child_count; ++i) {
            const WordTree::Child& child = tree.children[i];
            if (tree.matches(character, child.key)) branches.push_back({child.node, after});
          }
          break;
        }
        node = tree.child(here, character);
        at = after;
      }
      if (node == WordTree::kNone) break;
    }
  }
  if (words_found.empty()) return std::nullopt;
  std::sort(words_found.begin(), words_found.end());
  for (const auto& [word, end] : words_found) {
    if (!tree.tail) return ByteSpan{position, end};
    // Anchored at the word's end by the offset limit, which keeps the JIT
    // (it takes no PCRE2_ANCHORED at match time).
    if (const std::optional<ByteSpan> tail = find_in(*tree.tail, end, end, false)) return ByteSpan{position, tail->end};
    if (failure) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<ByteSpan> Regex::Matcher::State::find_in(const Compiled& compiled, std::size_t from,
                                                       std::size_t last_start, bool refuse_empty_at_from) {
  State& state = *this;
  const auto subject = reinterpret_cast<PCRE2_SPTR>(state.text.data());
  const std::size_t length = state.text.size();
  const std::uint32_t options = PCRE2_NO_UTF_CHECK | (refuse_empty_at_from ? PCRE2_NOTEMPTY_ATSTART : 0u);
  pcre2_set_offset_limit(state.context.get(), last_start);

  // The JIT's fast path skips the checks that pcre2_match repeats on every
  // call.
  const auto match = [&] {
    if (!compiled.jit_compiled) {
      return pcre2_match(compiled.code.get(), subject, length, from, options, state.match_data.get(),
                         state.context.get());
    }
    return pcre2_jit_match(compiled.code.get(), subject, length, from, options, state.match_data.get(),
                           state.context.get());
  };
  int rc = match();
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT && compiled.jit_compiled && !state.large_jit_stack) {
    state.large_jit_stack.reset(pcre2_jit_stack_create(kLargeJitStackStart, kLargeJitStackMax, nullptr));
    if (state.large_jit_stack) {
      pcre2_jit_stack_assign(state.context.get(), nullptr, state.large_jit_stack.get());
      rc = match();
    }
  }
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (rc < 0) {
    const auto code_point = static_cast<std::uint32_t>(count_code_points(state.text.substr(0, from)));
    state.failure = Failure{describe_match_error(rc, code_point)};
    return std::nullopt;
  }
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(state.match_data.get());
  return ByteSpan{ovector[0], ovector[1]};
}

}  // namespace quorvel
