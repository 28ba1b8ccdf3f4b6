/*
 * Splits UTF-8 text into tokens in one forward pass and turns tokens and matches into the strings
 * they are counted or compared under. TokenScanner sorts characters into roles, taking ASCII from
 * a table and decoding the rest, and keeps its position between calls, so token_spans only repeats
 * next() until it yields nothing. The resulting spans are ordered and disjoint, which
 * tokens_around needs for its binary searches. make_type and form_type share append_folded, so
 * both lowercase alike.
 */
#include "core/io/tokens.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/base/text.h"
#include "core/base/word_characters.h"

namespace quorvel {
namespace {

// What one character does to a token.
enum class Role : std::uint8_t {
  // Must keep the value zero: the ASCII table starts zero-filled, and characters not set
  // explicitly are separators through that.
  separator,
  word,    // starts or continues a token
  mark,    // continues a token, never starts one
  joiner,  // continues a token when a word character follows it
};

constexpr char32_t kRightSingleQuotationMark = 0x2019;

constexpr std::array<Role, 128> kAsciiRoles = [] {
  std::array<Role, 128> roles{};
  for (char c = '0'; c <= '9'; ++c) roles[static_cast<unsigned char>(c)] = Role::word;
  for (char c = 'A'; c <= 'Z'; ++c) roles[static_cast<unsigned char>(c)] = Role::word;
  for (char c = 'a'; c <= 'z'; ++c) roles[static_cast<unsigned char>(c)] = Role::word;
  roles['_'] = Role::word;
  roles['\''] = Role::joiner;
  roles['-'] = Role::joiner;
  return roles;
}();

struct Character {
  Role role;
  std::size_t length;  // in bytes
};

bool is_ascii(unsigned char byte) { return byte < 0x80; }

// Needs pos below text.size() and on the first byte of a character. The length lets callers step
// over whole characters, so a span never cuts one in two.
Character character_at(std::string_view text, std::size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (is_ascii(byte)) return {kAsciiRoles[byte], 1};
  std::size_t after = pos;
  const char32_t c = next_code_point(text, after);
  const std::size_t length = after - pos;
  if (c == kRightSingleQuotationMark) return {Role::joiner, length};
  switch (character_class(c)) {
    case CharacterClass::word: return {Role::word, length};
    case CharacterClass::mark: return {Role::mark, length};
    case CharacterClass::other: break;
  }
  return {Role::separator, length};
}

}  // namespace

std::optional<TokenSpan> TokenScanner::next() {
  const std::size_t size = text_.size();
  const auto byte_at = [this](std::size_t pos) { return static_cast<unsigned char>(text_[pos]); };

  // To the first word character: marks and joiners alone start nothing.
  while (pos_ < size) {
    const unsigned char byte = byte_at(pos_);
    if (is_ascii(byte)) {
      if (kAsciiRoles[byte] == Role::word) break;
      ++pos_;
      continue;
    }
    const Character character = character_at(text_, pos_);
    if (character.role == Role::word) break;
    pos_ += character.length;
  }
  // At the end pos_ stays at size, so further calls keep returning nothing.
  if (pos_ == size) return std::nullopt;

  const std::size_t begin = pos_;
  while (pos_ < size) {
    const unsigned char byte = byte_at(pos_);
    if (is_ascii(byte) && kAsciiRoles[byte] == Role::word) {
      ++pos_;
      continue;
    }
    // Whatever is not an ASCII word character is looked up here, ASCII joiners included. In "a-b"
    // the hyphen at 1 sees a word character at 2, giving [0, 3). In "a--b" the first hyphen sees
    // another joiner, so the token is [0, 1) and the next call skips both hyphens.
    const Character character = character_at(text_, pos_);
    if (character.role == Role::word || character.role == Role::mark) {
      pos_ += character.length;
    } else if (character.role == Role::joiner && pos_ + character.length < size &&
               character_at(text_, pos_ + character.length).role == Role::word) {
      pos_ += character.length;  // the word character after it comes next round
    } else {
      break;
    }
  }
  return TokenSpan{begin, pos_};
}

std::vector<TokenSpan> token_spans(std::string_view utf8) {
  std::vector<TokenSpan> tokens;
  TokenScanner scanner(utf8);
  while (const auto token = scanner.next()) tokens.push_back(*token);
  return tokens;
}

// Tokens lie in order without overlapping, so their ends ascend as their
// beginnings do and both can be searched.
TokensAround tokens_around(std::span<const TokenSpan> tokens, std::size_t begin, std::size_t end) {
  // With tokens [0, 3), [4, 7), [8, 11) and the stretch [4, 7), the first end beyond 4 is at index
  // 1 and the first beginning at or beyond 7 is at index 2, so only token 1 overlaps. The strict
  // comparison leaves out a token that ends exactly at begin.
  const auto ending_after = std::upper_bound(tokens.begin(), tokens.end(), begin,
                                             [](std::size_t byte, const TokenSpan& token) { return byte < token.end; });
  const auto starting_from = std::lower_bound(ending_after, tokens.end(), end,
                                              [](const TokenSpan& token, std::size_t byte) { return token.begin < byte; });
  return {static_cast<std::size_t>(ending_after - tokens.begin()),
          static_cast<std::size_t>(starting_from - tokens.begin())};
}

namespace {

// Appends the code point starting at text[pos] to out, lowercased as a
// type is, and moves pos past it.
void append_folded(std::string_view text, std::size_t& pos, std::string& out) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (is_ascii(byte)) {
    out.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte));
    ++pos;
    return;
  }
  // The lowercase form can take a different number of bytes than the original, so offsets into a
  // type do not map back to its token.
  append_utf8(out, simple_lowercase(next_code_point(text, pos)));
}

}  // namespace

// When folding, token must not point into out, which is cleared before token is read.
void make_type(std::string_view token, TypeCase type_case, std::string& out) {
  if (type_case == TypeCase::as_written) {
    out.assign(token);
    return;
  }
  out.clear();
  for (std::size_t pos = 0; pos < token.size();) append_folded(token, pos, out);
}

std::string token_type(std::string_view token, TypeCase type_case) {
  std::string type;
  make_type(token, type_case, type);
  return type;
}

// Whitespace at either end is kept as one space, not trimmed: " a \n b" becomes " a b".
std::string form_type(std::string_view match, TypeCase type_case) {
  std::string form;
  form.reserve(match.size());
  bool after_whitespace = false;
  for (std::size_t pos = 0; pos < match.size();) {
    // Decoding moves next and leaves pos at the character's start, because append_folded decodes
    // the same character again from pos.
    std::size_t next = pos;
    if (is_whitespace(next_code_point(match, next))) {
      if (!after_whitespace) form.push_back(' ');
      after_whitespace = true;
      pos = next;
      continue;
    }
    after_whitespace = false;
    if (type_case == TypeCase::folded) {
      append_folded(match, pos, form);
    } else {
      form.append(match.substr(pos, next - pos));
      pos = next;
    }
  }
  return form;
}

}  // namespace quorvel
