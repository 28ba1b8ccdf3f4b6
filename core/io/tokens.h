// Tokens and their types: the one definition the word list, keywords,
// collocates and clusters share.
//
// A token is a maximal run of word characters (letters, numbers, "_") and
// of combining marks that follow one of them; a single apostrophe (U+0027,
// U+2019) or hyphen (U+002D) between a token's character and a word
// character joins the two ("don't", "well-known", "l'été"). Everything else
// separates tokens. A token's type is its simple lowercase, code point by
// code point, or the token itself when case matters.
//
// This is not the whitespace word count of CorpusText::words(), which the
// display modes keep using.
//
// Thread safety: a TokenScanner belongs to one thread; the free functions
// share no state.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

namespace quorvel {

// The Case box: ticked, "The" and "the" are two types.
enum class TypeCase { folded, as_written };

// A token's bytes in the scanned text: [begin, end).
struct TokenSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const TokenSpan&) const = default;
};

// Walks the tokens of valid UTF-8 text (decode_corpus_bytes makes it so),
// first to last.
class TokenScanner {
 public:
  explicit TokenScanner(std::string_view utf8) : text_(utf8) {}

  // The next token, or nullopt after the last.
  std::optional<TokenSpan> next();

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Every token of valid UTF-8 text, first to last.
std::vector<TokenSpan> token_spans(std::string_view utf8);

// Where a stretch of text [begin, end) (a match, in bytes) stands among the
// text's tokens: tokens [0, before_end) end at or before begin, tokens
// [after_begin, size) start at or after end, and any between overlap the
// stretch (the tokens a match covers, or the token it lies inside).
struct TokensAround {
  std::size_t before_end = 0;
  std::size_t after_begin = 0;
};
TokensAround tokens_around(std::span<const TokenSpan> tokens, std::size_t begin, std::size_t end);

// Replaces out with token's type (out is the caller's buffer, so that a
// walk over a file allocates once).
void make_type(std::string_view token, TypeCase type_case, std::string& out);

std::string token_type(std::string_view token, TypeCase type_case);

// A match's form: its text with every run of whitespace (the program's
// whitespace set) made one space, and then lowercased as a token's type is
// unless case matters. Matches need not be tokens: "kind of", "n't".
std::string form_type(std::string_view match, TypeCase type_case);

}  // namespace quorvel
