// Decoding of corpus bytes, word counting and code-point slicing.
#include "core/io/corpus_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/text.h"

namespace quorvel {
namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  CorpusEncoding encoding;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const DecodeCase& c) { return out << c.name; }

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesAsExpected) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(decode_corpus_bytes(c.bytes, c.encoding).utf8, c.expected);
}

constexpr auto kUtf8 = CorpusEncoding::utf8;
constexpr auto kAnsi = CorpusEncoding::windows_1252;

// A run of plain ASCII long enough to take the block-wise path, so that line
// ends and bad bytes also land on block edges.
const std::string kPad = "abcdefghijklmno";  // 15 bytes

INSTANTIATE_TEST_SUITE_P(
    Corpus, DecodeTest,
    ::testing::Values(
        DecodeCase{"empty", "", kUtf8, ""},
        DecodeCase{"valid_multibyte_kept", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", kUtf8,
                   "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"},
        DecodeCase{"leading_bom_kept", "\xEF\xBB\xBFword", kUtf8, "\xEF\xBB\xBFword"},
        DecodeCase{"stray_continuation_dropped", "a\x80" "b\xBF", kUtf8, "ab"},
        DecodeCase{"overlong_dropped", "a\xC0\xAF" "b\xE0\x80\xAF" "c\xF0\x80\x80\xAF", kUtf8, "abc"},
        DecodeCase{"surrogate_dropped", "a\xED\xA0\x80" "b", kUtf8, "ab"},
        DecodeCase{"above_max_dropped", "a\xF4\x90\x80\x80" "b\xF5\x80\x80\x80", kUtf8, "ab"},
        // The lead byte of a cut sequence is dropped; its valid-looking
        // neighbours are judged on their own.
        DecodeCase{"truncated_in_middle", "a\xE2\x82" "b", kUtf8, "ab"},
        DecodeCase{"truncated_at_end", "ab\xF0\x9F\x98", kUtf8, "ab"},
        DecodeCase{"crlf_and_lone_cr", "a\r\nb\rc\n\r\nd\r", kUtf8, "a\nb\nc\n\nd\n"},
        DecodeCase{"cr_cr_lf", "a\r\r\nb", kUtf8, "a\n\nb"},
        DecodeCase{"cr_bad_byte_lf_is_one_line_end", "a\r\xFF\nb", kUtf8, "a\nb"},
        DecodeCase{"crlf_across_blocks", kPad + "\r\n" + kPad + "\r" + kPad + "\r\n", kUtf8,
                   kPad + "\n" + kPad + "\n" + kPad + "\n"},
        DecodeCase{"cr_then_lf_at_block_start", "1234567\r\n1234567890123456", kUtf8,
                   "1234567\n1234567890123456"},
        DecodeCase{"bad_bytes_between_blocks", kPad + "\xFF\xFE" + kPad + "\xC3\xA9" + kPad, kUtf8,
                   kPad + kPad + "\xC3\xA9" + kPad},
        DecodeCase{"nul_kept", std::string("a\0b", 3), kUtf8, std::string("a\0b", 3)},
        DecodeCase{"ansi_euro_and_undefined", "\x80\x81\x8D\x8F\x90\x9D" "a", kAnsi, "\xE2\x82\xAC" "a"},
        DecodeCase{"ansi_specials_and_latin1", "\x93q\x94\x9F\xE9\xFF", kAnsi,
                   "\xE2\x80\x9Cq\xE2\x80\x9D\xC5\xB8\xC3\xA9\xC3\xBF"},
        DecodeCase{"ansi_line_ends", "a\r\nb\rc\r\x81\nd", kAnsi, "a\nb\nc\nd"},
        DecodeCase{"ansi_bom_bytes_are_three_characters", "\xEF\xBB\xBF", kAnsi,
                   "\xC3\xAF\xC2\xBB\xC2\xBF"}),
    [](const auto& info) { return std::string(info.param.name); });

// The count of dropped bytes is what tells a user that a file was read in
// the wrong encoding, so every dropping path must add to it.
TEST(DecodeDroppedBytes, CountsEveryByteLeftOut) {
  struct Case {
    std::string bytes;
    CorpusEncoding encoding;
    std::uint64_t dropped;
  };
  const Case cases[] = {
      {"plain ascii\r\n", kUtf8, 0},
      {"\xEF\xBB\xBF" "bom kept", kUtf8, 0},
      {"Gr\xFC\xDF" "e", kUtf8, 2},                // Windows-1252 umlaut and sharp s read as UTF-8
      {"\xE2\x82", kUtf8, 2},                   // truncated sequence at the end
      {"a\xC3\xA9" "b\xFF", kUtf8, 1},            // one valid two-byte character, one stray byte
      {"\x80\x81\x8D\x8F\x90\x9D\x9E", kAnsi, 5},  // the five bytes with no character
      {"Gr\xFC\xDF" "e", kAnsi, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_corpus_bytes(c.bytes, c.encoding).outcome.undecodable_bytes, c.dropped) << c.bytes;
  }
}

// A file in the wrong encoding may lose no byte and still be counted
// wrongly; these are the signs that tell.
TEST(EncodingDoubtOfBytes, NamesUtf8ReadAsAnsiAndUnicodeByteOrderMarks) {
  struct Case {
    const char* name;
    std::string bytes;
    CorpusEncoding encoding;
    EncodingDoubt doubt;
  };
  const Case cases[] = {
      {"utf8_umlauts_as_ansi", "Gr\xC3\xBC\xC3\x9F" "e", kAnsi, EncodingDoubt::looks_like_utf8},
      {"utf8_euro_as_ansi", "5 \xE2\x82\xAC", kAnsi, EncodingDoubt::looks_like_utf8},
      {"utf8_bom_as_ansi", "\xEF\xBB\xBF" "plain", kAnsi, EncodingDoubt::looks_like_utf8},
      {"utf8_as_utf8", "Gr\xC3\xBC\xC3\x9F" "e", kUtf8, EncodingDoubt::none},
      {"ascii_as_ansi", "plain text", kAnsi, EncodingDoubt::none},
      {"ansi_umlauts_as_ansi", "Gr\xFC\xDF" "e", kAnsi, EncodingDoubt::none},
      {"one_valid_pair_among_ansi", "\xC3\xA9t\xE9", kAnsi, EncodingDoubt::none},
      {"utf16le_as_utf8", std::string("\xFF\xFEh\0i\0", 6), kUtf8, EncodingDoubt::looks_like_utf16le},
      {"utf16be_as_ansi", std::string("\xFE\xFF\0h\0i", 6), kAnsi, EncodingDoubt::looks_like_utf16be},
      {"utf32le_as_utf8", std::string("\xFF\xFE\0\0h\0\0\0", 8), kUtf8, EncodingDoubt::utf32_bom},
      {"utf32be_as_ansi", std::string("\0\0\xFE\xFF\0\0\0h", 8), kAnsi, EncodingDoubt::utf32_bom},
      {"empty", "", kAnsi, EncodingDoubt::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encoding_doubt(c.bytes, c.encoding), c.doubt) << c.name;
    EXPECT_EQ(decode_corpus_bytes(c.bytes, c.encoding).outcome.doubt, c.doubt) << c.name;
  }
}

// A search nobody waits for any more lets go of a big file between chunks,
// in our own decoders and in ICU's; a stop never asked for changes nothing.
TEST(DecodeStop, EndsBetweenChunksAndLeavesNoText) {
  std::string bytes;
  while (bytes.size() < 3'500'000) bytes += "caf\xC3\xA9 na\xEF\xBD\xA5ve\r\n";
  for (const CorpusEncoding encoding : {CorpusEncoding::utf8, CorpusEncoding::windows_1252, CorpusEncoding::koi8_r,
                                        CorpusEncoding::utf16le}) {
    int asked = 0;
    const DecodedCorpus stopped = decode_corpus_bytes(bytes, encoding, [&] { return ++asked == 2; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.utf8.empty());
    EXPECT_EQ(asked, 2);

    int asked_without_stop = 0;
    const DecodedCorpus whole = decode_corpus_bytes(bytes, encoding, [&] { return ++asked_without_stop < 0; });
    const DecodedCorpus plain = decode_corpus_bytes(bytes, encoding);
    EXPECT_FALSE(whole.stopped);
    EXPECT_EQ(whole.utf8, plain.utf8);
    EXPECT_EQ(whole.outcome.undecodable_bytes, plain.outcome.undecodable_bytes);
    EXPECT_GE(asked_without_stop, 3);   // a few times over 3.5 MB...
    EXPECT_LE(asked_without_stop, 10);  // ...not at every character
  }
}

TEST(DecodeUtf8, OutputIsAlwaysValid) {
  // Every two-byte combination, with a valid tail, must decode to valid UTF-8.
  std::string bytes;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; b += 7) {
      bytes.push_back(static_cast<char>(a));
      bytes.push_back(static_cast<char>(b));
      bytes += "\x80\xBFx";
    }
  }
  const std::string decoded = decode_corpus_bytes(bytes, kUtf8).utf8;
  EXPECT_FALSE(find_invalid_utf8(decoded).has_value());
  EXPECT_EQ(decoded.find('\r'), std::string::npos);
}

struct WordCase {
  const char* name;
  std::string text;
  std::uint64_t words;
};

// "ab" before every ASCII character from 0x01 to 0x7F: only the ten
// whitespace ones (0x09..0x0D, 0x1C..0x20) end a word, and the text ends in
// a word, so eleven words, whichever eight-byte blocks they straddle.
std::string every_ascii_character_after_ab() {
  std::string text;
  for (int c = 1; c < 0x80; ++c) {
    text += "ab";
    text.push_back(static_cast<char>(c));
  }
  return text;
}

class WordCountTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordCountTest, CountsRunsOfNonWhitespace) {
  EXPECT_EQ(CorpusText(GetParam().text).words(), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, WordCountTest,
    ::testing::Values(WordCase{"empty", "", 0}, WordCase{"whitespace_only", " \t\n\x0B\x0C\x1C\x1F ", 0},
                      WordCase{"plain", "  the cat\tsat\non the mat ", 6},
                      // U+00A0, U+2003, U+3000, U+0085 separate words; U+200B does not.
                      WordCase{"unicode_separators", "a\xC2\xA0" "b\xE2\x80\x83" "c\xE3\x80\x80" "d\xC2\x85" "e", 5},
                      WordCase{"zero_width_space_joins", "a\xE2\x80\x8B" "b", 1},
                      WordCase{"bom_joins_first_word", "\xEF\xBB\xBF hello", 2},
                      WordCase{"punctuation_is_a_word", "one , two", 3},
                      WordCase{"every_ascii_character", every_ascii_character_after_ab(), 11},
                      WordCase{"words_across_blocks", "abcdefghijklmnop qrstuvw\xC3\xA9xyz0123456 789", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Text of mixed widths (1 to 4 bytes per code point), long enough for many
// index checkpoints.
std::string mixed_width_text(std::size_t code_points) {
  static const char* const kCharacters[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\n"};
  std::string text;
  for (std::size_t i = 0; i < code_points; ++i) text += kCharacters[(i * 7 + i / 3) % 5];
  return text;
}

// The slow, obviously right way to cut code points out of UTF-8.
std::string naive_slice(const std::string& utf8, std::size_t begin, std::size_t end) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t index = 0; pos < utf8.size() && index < end; ++index) {
    const std::size_t from = pos;
    next_code_point(utf8, pos);
    if (index >= begin) out += utf8.substr(from, pos - from);
  }
  return out;
}

// Long ASCII runs, read eight bytes at a time, broken by a two-byte
// character every 61 code points: the index checkpoints fall at every offset
// within those eight-byte blocks.
std::string mostly_ascii_text(std::size_t code_points) {
  std::string text;
  for (std::size_t i = 0; i < code_points; ++i) {
    if (i % 61 == 60) {
      text += "\xC3\xA9";
    } else {
      text.push_back(i % 9 == 8 ? ' ' : static_cast<char>('a' + i % 26));
    }
  }
  return text;
}

TEST(CorpusTextSlice, MatchesNaiveSlicingEverywhere) {
  for (const std::string& utf8 : {mixed_width_text(1000), mostly_ascii_text(1000)}) {
    const CorpusText text(utf8);
    ASSERT_EQ(text.length(), 1000u);
    for (std::size_t begin = 0; begin <= 1000; begin += 37) {
      for (const std::size_t width : {0u, 1u, 127u, 128u, 129u, 300u}) {
        const std::size_t end = std::min<std::size_t>(1000, begin + width);
        EXPECT_EQ(text.slice(begin, end), naive_slice(utf8, begin, end)) << begin << ".." << end;
      }
    }
    EXPECT_EQ(text.byte_offset(1000), utf8.size());
  }
}

TEST(CorpusTextSlice, EmptyText) {
  const CorpusText text("");
  EXPECT_EQ(text.length(), 0u);
  EXPECT_EQ(text.slice(0, 0), "");
}

}  // namespace
}  // namespace quorvel
