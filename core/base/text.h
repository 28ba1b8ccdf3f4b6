// Unicode text helpers shared by the pattern reader, the corpus decoder and
// the display code. Texts are UTF-8 std::strings throughout the program;
// offsets that users see count code points.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The program's one whitespace set (not isspace, not PCRE2's \s): trimming in
// the pattern file, word counting and the \s class all use exactly this.
bool is_whitespace(char32_t code_point);

// A-Z and a-z only, whatever the locale.
constexpr bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// text without leading and trailing whitespace. text must be valid UTF-8.
std::string_view trim_whitespace(std::string_view text);

// Length of the valid UTF-8 sequence that starts at bytes[pos], or 0 when
// the byte there starts none (a stray continuation byte, an overlong form, a
// surrogate, a value above U+10FFFF, a sequence cut short).
std::size_t valid_utf8_sequence_length(std::string_view bytes, std::size_t pos);

// Byte offset of the first byte that does not start a valid UTF-8 sequence
// (overlongs, surrogates and values above U+10FFFF are invalid), or nullopt.
std::optional<std::size_t> find_invalid_utf8(std::string_view bytes);

// bytes as valid UTF-8: each byte that starts no valid sequence becomes
// U+FFFD, the mark readers know for what could not be decoded.
std::string valid_utf8_or_replacement(std::string_view bytes);

// Decodes the code point that starts at bytes[pos] of valid UTF-8 and
// advances pos past it.
char32_t next_code_point(std::string_view utf8, std::size_t& pos);

// Appends code_point to out as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// Number of code points in valid UTF-8.
std::size_t count_code_points(std::string_view utf8);

}  // namespace quorvel
