// The character classes that tokens are made of, and the simple lowercase
// that makes a token's type, in the Unicode version of the PCRE2 the program
// matches with (16), so that a token's letters are the dialect's \w letters
// whatever ICU the system has. The tables are generated
// (scripts/generate-word-characters) and immutable: safe on any thread.
#pragma once

namespace quorvel {

enum class CharacterClass : unsigned char {
  other,
  word,  // a letter (L), a number (N) or "_"
  mark,  // a combining mark (M)
};

CharacterClass character_class(char32_t code_point);

// The code point's simple lowercase mapping (one code point for one, as
// UnicodeData.txt gives it: U+0130 becomes "i"), or the code point itself.
char32_t simple_lowercase(char32_t code_point);

// The Unicode version of the tables ("16.0.0").
const char* word_characters_unicode_version();

}  // namespace quorvel
