#include "core/regex/alternation_split.h"

#include <algorithm>

#include "core/base/text.h"

namespace quorvel {

namespace {

// The top level of an expression in the dialect's syntax: its '|' and its
// groups, skipping escapes, bracketed classes and (?#...) comments.
struct TopLevel {
  std::vector<std::size_t> bars;
  std::vector<std::pair<std::size_t, std::size_t>> groups;  // '(' and its ')'
  bool has_back_reference = false;
};

std::optional<TopLevel> top_level_of(std::string_view e) {
  TopLevel top;
  std::size_t depth = 0;
  std::size_t opened_at = 0;
  for (std::size_t i = 0; i < e.size(); ++i) {
    const char c = e[i];
    if (c == '\\') {
      if (i + 1 < e.size() && e[i + 1] >= '1' && e[i + 1] <= '9') top.has_back_reference = true;
      ++i;
    } else if (c == '[') {
      ++i;
      if (i < e.size() && e[i] == '^') ++i;
      if (i < e.size() && e[i] == ']') ++i;  // a ']' first is a member
      while (i < e.size() && e[i] != ']') i += e[i] == '\\' ? 2 : 1;
      if (i >= e.size()) return std::nullopt;
    } else if (c == '(') {
      if (e.compare(i, 3, "(?#") == 0) {
        i = e.find(')', i);
        if (i == std::string_view::npos) return std::nullopt;
        continue;
      }
      if (e.compare(i, 4, "(?P=") == 0) top.has_back_reference = true;
      if (depth++ == 0) opened_at = i;
    } else if (c == ')') {
      if (depth == 0) return std::nullopt;
      if (--depth == 0) top.groups.push_back({opened_at, i});
    } else if (c == '|' && depth == 0) {
      top.bars.push_back(i);
    }
  }
  if (depth != 0) return std::nullopt;
  return top;
}

std::vector<std::string_view> split_at(std::string_view e, const std::vector<std::size_t>& bars) {
  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  for (const std::size_t bar : bars) {
    pieces.push_back(e.substr(from, bar - from));
    from = bar + 1;
  }
  pieces.push_back(e.substr(from));
  return pieces;
}

// Leading flags such as (?i) or (?ms): their length, 0 if none.
std::size_t leading_flags_length(std::string_view e) {
  if (e.compare(0, 2, "(?") != 0) return 0;
  std::size_t i = 2;
  while (i < e.size() && ((e[i] >= 'a' && e[i] <= 'z') || (e[i] >= 'A' && e[i] <= 'Z'))) ++i;
  return i > 2 && i < e.size() && e[i] == ')' ? i + 1 : 0;
}

bool has_any_of(std::string_view text, std::string_view characters) {
  return text.find_first_of(characters) != std::string_view::npos;
}

bool is_plain_word(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '\'' ||
           c == '-' || c == ' ';
  });
}

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// The tree's nesting stays well inside the translator's limit on groups
// (kMaxGroupNesting), with room for the context around it; below this depth
// the words are written out.
constexpr int kMaxTreeDepth = 24;

// Words that begin with different letters (case aside) never match at the
// same position, whatever the case mode: among ASCII letters only equal
// ones fold together, even with the dotted i, the long s and the Kelvin
// sign. So the words are grouped by first letter (folded where case is
// ignored, where any letter of a group then stands for the others), groups
// in the order they first appear, each group's words in their own order,
// and a group's common beginning is written once before the tree of its
// rests. An empty word matches anywhere, so it stays where it is, between
// the words before and after it.
class TreeWriter {
 public:
  TreeWriter(bool ignores_case, std::string& out) : ignores_case_(ignores_case), out_(out) {}

  void write(const std::vector<std::string_view>& words, int depth) {
    if (depth >= kMaxTreeDepth) {
      write_plainly(words);
      return;
    }
    const auto empty = std::find(words.begin(), words.end(), std::string_view());
    if (empty != words.end()) {
      const std::vector<std::string_view> before(words.begin(), empty);
      const std::vector<std::string_view> after(empty + 1, words.end());
      if (!before.empty()) {
        write(before, depth);
        out_ += '|';
      }
      if (!after.empty()) {
        out_ += '|';
        write(after, depth);
      }
      return;
    }
    std::vector<char> keys;
    for (const std::string_view word : words) {
      if (std::find(keys.begin(), keys.end(), key(word.front())) == keys.end()) keys.push_back(key(word.front()));
    }
    for (std::size_t k = 0; k < keys.size(); ++k) {
      if (k > 0) out_ += '|';
      std::vector<std::string_view> group;
      for (const std::string_view word : words) {
        if (key(word.front()) == keys[k]) group.push_back(word);
      }
      if (group.size() == 1) {
        out_ += group.front();
        continue;
      }
      const std::size_t shared = common_beginning(group);
      out_ += group.front().substr(0, shared);
      out_ += "(?:";
      std::vector<std::string_view> rests;
      for (const std::string_view word : group) rests.push_back(word.substr(shared));
      write(rests, depth + 1);
      out_ += ')';
    }
  }

 private:
  char key(char c) const { return ignores_case_ ? folded(c) : c; }

  // How many first characters all words share, by key; at least one.
  std::size_t common_beginning(const std::vector<std::string_view>& group) const {
    std::size_t length = 1;
    while (std::all_of(group.begin(), group.end(), [&](std::string_view word) {
      return word.size() > length && key(word[length]) == key(group.front()[length]);
    })) {
      ++length;
    }
    return length;
  }

  void write_plainly(const std::vector<std::string_view>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i > 0) out_ += '|';
      out_ += words[i];
    }
  }

  bool ignores_case_;
  std::string& out_;
};

bool is_lookaround_at(std::string_view e, std::size_t open) {
  for (const std::string_view opening : {"(?=", "(?!", "(?<=", "(?<!"}) {
    if (e.compare(open, opening.size(), opening) == 0) return true;
  }
  return false;
}

// The opening of a group that may hold a split alternation, as the parts
// write it, and how it changes whether case is ignored; nullopt for any
// other group.
struct GroupOpening {
  std::size_t length;  // in the expression
  std::string text;    // in the parts
  std::optional<bool> ignores_case;
};

std::optional<GroupOpening> alternation_group_opening(std::string_view e, std::size_t open) {
  if (e.compare(open, 2, "(?") != 0) return GroupOpening{1, "(?:", std::nullopt};  // a capturing group
  if (e.compare(open, 3, "(?:") == 0) return GroupOpening{3, "(?:", std::nullopt};
  if (e.compare(open, 4, "(?P<") == 0) {
    const std::size_t name_end = e.find('>', open);
    if (name_end == std::string_view::npos) return std::nullopt;
    return GroupOpening{name_end + 1 - open, "(?:", std::nullopt};
  }
  // (?flags:, (?flags-flags: or (?-flags:
  std::optional<bool> ignores_case;
  bool turning_off = false;
  std::size_t i = open + 2;
  for (; i < e.size() && e[i] != ':'; ++i) {
    if (e[i] == '-' && !turning_off) {
      turning_off = true;
    } else if (is_ascii_letter(e[i])) {
      if (e[i] == 'i') ignores_case = !turning_off;
    } else {
      return std::nullopt;
    }
  }
  if (i >= e.size() || i == open + 2) return std::nullopt;
  return GroupOpening{i + 1 - open, std::string(e.substr(open, i + 1 - open)), ignores_case};
}

}  // namespace

bool SplitAlternation::is_word_list() const { return std::all_of(alternatives.begin(), alternatives.end(), is_plain_word); }

bool SplitAlternation::is_literal_list() const {
  return std::all_of(alternatives.begin(), alternatives.end(), [](std::string_view word) {
    return std::all_of(word.begin(), word.end(), [](char c) {
      return static_cast<unsigned char>(c) >= 0x80 || is_plain_word(std::string_view(&c, 1));
    });
  });
}

std::string SplitAlternation::factored_part(std::span<const std::size_t> chosen) const {
  std::vector<std::string_view> words;
  for (const std::size_t i : chosen) words.push_back(alternatives[i]);
  std::string text = head;
  if (std::all_of(words.begin(), words.end(), is_plain_word)) {
    TreeWriter(ignores_case, text).write(words, 0);
  } else {
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i > 0) text += '|';
      text += words[i];
    }
  }
  return text + tail;
}

std::vector<std::vector<std::size_t>> SplitAlternation::first_character_groups() const {
  if (!is_word_list()) return {};
  std::vector<char> keys;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < alternatives.size(); ++i) {
    if (alternatives[i].empty()) return {};
    const char first = ignores_case ? folded(alternatives[i].front()) : alternatives[i].front();
    const auto known = std::find(keys.begin(), keys.end(), first);
    if (known == keys.end()) {
      keys.push_back(first);
      groups.push_back({i});
    } else {
      groups[static_cast<std::size_t>(known - keys.begin())].push_back(i);
    }
  }
  return groups;
}

std::optional<std::string> SplitAlternation::start_expression() const {
  if (!is_literal_list()) return std::nullopt;
  std::u32string seen;
  std::string first_characters;
  for (const std::string_view word : alternatives) {
    if (word.empty() || find_invalid_utf8(word)) return std::nullopt;
    std::size_t after_first = 0;
    const char32_t first = next_code_point(word, after_first);
    if (seen.find(first) != std::u32string::npos) continue;
    seen += first;
    append_utf8(first_characters, first);
  }
  // Last in the class, a '-' stands for itself.
  if (const std::size_t hyphen = first_characters.find('-'); hyphen != std::string::npos) {
    first_characters.erase(hyphen, 1);
    first_characters += '-';
  }
  // A tail holds the ")" that closes the group head opened.
  return head + "[" + first_characters + "]" + (tail.empty() ? "" : ")");
}

std::string SplitAlternation::tail_expression() const {
  // A tail begins with the ")" that closes the group around the alternatives.
  return tail.size() <= 1 ? std::string() : flags + tail.substr(1);
}

std::string SplitAlternation::part(std::size_t first, std::size_t last) const {
  std::string text = head;
  for (std::size_t i = first; i < last; ++i) {
    if (i > first) text += '|';
    text += alternatives[i];
  }
  return text + tail;
}

std::optional<SplitAlternation> split_top_level_alternation(std::string_view expression, bool case_sensitive) {
  const std::size_t flags_length = leading_flags_length(expression);
  const std::string_view flags = expression.substr(0, flags_length);
  const std::string_view rest = expression.substr(flags_length);
  // Under (?x) a '#' starts a comment that may hold anything.
  if (flags.find('x') != std::string_view::npos) return std::nullopt;
  bool ignores_case = !case_sensitive || flags.find('i') != std::string_view::npos;
  const std::optional<TopLevel> top = top_level_of(rest);
  if (!top || top->has_back_reference) return std::nullopt;
  if (!top->bars.empty()) {
    return SplitAlternation{std::string(flags), split_at(rest, top->bars), "", ignores_case, std::string(flags)};
  }
  // head (alternatives) tail: besides the group, only look-arounds, which
  // make no choices, stand at top level.
  std::optional<std::pair<std::size_t, std::size_t>> group;
  std::string head_outside_lookarounds;
  std::size_t head_from = 0;
  for (const auto& [open, close] : top->groups) {
    if (is_lookaround_at(rest, open)) {
      if (!group) head_outside_lookarounds += rest.substr(head_from, open - head_from);
      head_from = close + 1;
      continue;
    }
    if (group) return std::nullopt;
    group = {open, close};
    head_outside_lookarounds += rest.substr(head_from, open - head_from);
  }
  if (!group) return std::nullopt;
  const auto [open, close] = *group;
  const std::optional<GroupOpening> opening = alternation_group_opening(rest, open);
  // Under (?x: spaces and # are not what they seem.
  if (!opening || opening->text.find('x') != std::string::npos) return std::nullopt;
  const std::string_view head = rest.substr(0, open);
  const std::string_view tail = rest.substr(close + 1);
  // A repeat in the head makes choices before the alternation; one right
  // after the group repeats it.
  if (has_any_of(head_outside_lookarounds, "*+?{") || (!tail.empty() && has_any_of(tail.substr(0, 1), "*+?{"))) {
    return std::nullopt;
  }
  if (opening->ignores_case) ignores_case = *opening->ignores_case;
  const std::string_view body = rest.substr(open + opening->length, close - open - opening->length);
  const std::optional<TopLevel> inner = top_level_of(body);
  if (!inner || inner->bars.empty()) return std::nullopt;
  return SplitAlternation{std::string(flags) + std::string(head) + opening->text, split_at(body, inner->bars),
                          ")" + std::string(tail), ignores_case, std::string(flags)};
}

}  // namespace quorvel
