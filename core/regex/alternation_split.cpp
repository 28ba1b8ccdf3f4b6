#include "core/regex/alternation_split.h"

#include <algorithm>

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

// Words that begin with different letters (case aside) never match at the
// same position, whatever the case mode: among ASCII letters only equal
// ones fold together, even with the dotted i, the long s and the Kelvin
// sign. So the words are grouped by folded first letter, groups in the
// order they first appear, each group's words in their own order; a group
// whose words share their exact first letter is factored further. An empty
// word matches anywhere, so it stays where it is, between the words before
// and after it.
void append_tree(const std::vector<std::string_view>& words, std::string& out) {
  const auto empty = std::find(words.begin(), words.end(), std::string_view());
  if (empty != words.end()) {
    const std::vector<std::string_view> before(words.begin(), empty);
    const std::vector<std::string_view> after(empty + 1, words.end());
    if (!before.empty()) {
      append_tree(before, out);
      out += '|';
    }
    if (!after.empty()) {
      out += '|';
      append_tree(after, out);
    }
    return;
  }
  std::vector<char> keys;
  for (const std::string_view word : words) {
    if (std::find(keys.begin(), keys.end(), folded(word.front())) == keys.end()) keys.push_back(folded(word.front()));
  }
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (k > 0) out += '|';
    std::vector<std::string_view> group;
    for (const std::string_view word : words) {
      if (folded(word.front()) == keys[k]) group.push_back(word);
    }
    const char first = group.front().front();
    const bool same_first = std::all_of(group.begin(), group.end(), [&](std::string_view w) { return w.front() == first; });
    if (group.size() == 1 || !same_first) {
      for (std::size_t i = 0; i < group.size(); ++i) {
        if (i > 0) out += '|';
        out += group[i];
      }
      continue;
    }
    out += first;
    out += "(?:";
    std::vector<std::string_view> rests;
    for (const std::string_view word : group) rests.push_back(word.substr(1));
    append_tree(rests, out);
    out += ')';
  }
}

}  // namespace

std::string SplitAlternation::factored_part(std::size_t first, std::size_t last) const {
  const std::vector<std::string_view> words(alternatives.begin() + first, alternatives.begin() + last);
  if (!std::all_of(words.begin(), words.end(), is_plain_word)) return part(first, last);
  std::string text = head;
  append_tree(words, text);
  return text + tail;
}

std::string SplitAlternation::part(std::size_t first, std::size_t last) const {
  std::string text = head;
  for (std::size_t i = first; i < last; ++i) {
    if (i > first) text += '|';
    text += alternatives[i];
  }
  return text + tail;
}

std::optional<SplitAlternation> split_top_level_alternation(std::string_view expression) {
  const std::size_t flags_length = leading_flags_length(expression);
  const std::string_view flags = expression.substr(0, flags_length);
  const std::string_view rest = expression.substr(flags_length);
  // Under (?x) a '#' starts a comment that may hold anything.
  if (flags.find('x') != std::string_view::npos) return std::nullopt;
  const std::optional<TopLevel> top = top_level_of(rest);
  if (!top || top->has_back_reference) return std::nullopt;
  if (!top->bars.empty()) {
    return SplitAlternation{std::string(flags), split_at(rest, top->bars), ""};
  }
  // head (?:alternatives) tail, the group the only one at top level.
  if (top->groups.size() != 1) return std::nullopt;
  const auto [open, close] = top->groups.front();
  if (rest.compare(open, 3, "(?:") != 0) return std::nullopt;
  const std::string_view head = rest.substr(0, open);
  const std::string_view tail = rest.substr(close + 1);
  // A repeat in the head makes choices before the alternation; one right
  // after the group repeats it.
  if (has_any_of(head, "*+?{") || (!tail.empty() && has_any_of(tail.substr(0, 1), "*+?{"))) return std::nullopt;
  const std::string_view body = rest.substr(open + 3, close - open - 3);
  const std::optional<TopLevel> inner = top_level_of(body);
  if (!inner || inner->bars.empty()) return std::nullopt;
  return SplitAlternation{std::string(flags) + std::string(head) + "(?:", split_at(body, inner->bars),
                          ")" + std::string(tail)};
}

}  // namespace quorvel
