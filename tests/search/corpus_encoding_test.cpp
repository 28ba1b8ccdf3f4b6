// The encodings beyond UTF-8 and ANSI: their names, decoding through ICU,
// what cannot be decoded, Detect, and the doubts about a chosen encoding.
//
// Every byte fixture was encoded outside the program (Python's codecs) and
// is written here as it stands in a file.
#include <gtest/gtest.h>

#include <string>

#include "core/io/corpus_text.h"

namespace quorvel {
namespace {

using namespace std::string_literals;

// ASCII text as UTF-16LE, the way a Windows tool writes it.
std::string utf16le(const std::string& ascii) {
  std::string bytes;
  // The braces build a two-character string, low byte first. The high byte is fixed at zero, which
  // is why the input must be ASCII.
  for (const char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

TEST(EncodingNames, AcceptTheWindowsNamesInAnyCaseAndSpelling) {
  // Case and separators do not matter: "ISO_8859_15" and "windows1251" are found as well as the
  // hyphenated forms. The rest of the name must be complete, so the bare prefix "ISO-8859-" gives
  // nullopt, as do the empty string and names outside the set.
  const std::pair<const char*, std::optional<CorpusEncoding>> cases[] = {
      {"UTF-8", CorpusEncoding::utf8},
      {"utf8", CorpusEncoding::utf8},
      {"ANSI", CorpusEncoding::windows_1252},
      {"Windows-1252", CorpusEncoding::windows_1252},
      {"detect", CorpusEncoding::detect},
      {"UTF-16le", CorpusEncoding::utf16le},
      {"iso-8859-2", CorpusEncoding::iso_8859_2},
      {"ISO_8859_15", CorpusEncoding::iso_8859_15},
      {"windows1251", CorpusEncoding::windows_1251},
      {"koi8-r", CorpusEncoding::koi8_r},
      {"Shift-JIS", CorpusEncoding::shift_jis},
      {"gb18030", CorpusEncoding::gb18030},
      {"BIG5", CorpusEncoding::big5},
      {"ISO-8859-8-I", CorpusEncoding::iso_8859_8},  // ICU's detector's name for logical-order Hebrew
      {"", std::nullopt},
      {"Latin-2", std::nullopt},
      {"UTF-7", std::nullopt},
      {"ISO-8859-", std::nullopt},
  };
  for (const auto& [name, encoding] : cases) EXPECT_EQ(encoding_named(name), encoding) << name;
}

TEST(EncodingNames, EveryChoiceIsReadBackFromItsNameAndUtf8ComesFirst) {
  // The assertion stops the test here if the list is too short, because the next lines index its
  // first three entries.
  ASSERT_GE(encoding_choices().size(), 3u);
  EXPECT_EQ(encoding_choices()[0], CorpusEncoding::utf8);  // the default
  EXPECT_EQ(encoding_name(encoding_choices()[1]), "ANSI");
  EXPECT_EQ(encoding_name(encoding_choices()[2]), "Detect");
  // The name shown for a choice has to lead back to the same encoding, or picking an entry would
  // select something else. Walking the whole list makes a newly added choice subject to this rule
  // without a change to the test.
  for (const CorpusEncoding encoding : encoding_choices()) {
    EXPECT_EQ(encoding_named(encoding_name(encoding)), encoding) << encoding_name(encoding);
  }
  // The window's rule for a text it does not know: ANSI.
  EXPECT_EQ(encoding_from_choice("Latin-2"), CorpusEncoding::windows_1252);
  // A name that is known must not end in the ANSI fallback of the line before.
  EXPECT_EQ(encoding_from_choice("KOI8-R"), CorpusEncoding::koi8_r);
}

// One row: the bytes as they stand in a file and the UTF-8 expected from them, with line ends
// already turned into LF.
struct IcuCase {
  const char* name;
  CorpusEncoding encoding;
  std::string bytes;
  std::string text;
};

TEST(DecodeThroughIcu, EachEncodingDecodesItsOwnBytes) {
  // Literals with zero bytes carry the s suffix, since a plain literal would end at its first
  // zero. Several rows share one text so that a mix-up of related code pages shows: in "Příliš
  // žluťoučký" the š is 0x9A in Windows-1250 but 0xB9 in ISO-8859-2. Likewise 0x80 must stay
  // U+0080 in ISO-8859-1, where Windows-1252 has the euro sign.
  const IcuCase cases[] = {
      {"utf16le_line_ends", CorpusEncoding::utf16le,
       "\x47\x00\x72\x00\xFC\x00\xDF\x00\x65\x00\x0D\x00\x0A\x00\x42\x00\xE4\x00\x72\x00\x0D\x00"s, "Grüße\nBär\n"},
      {"utf16le_bom_kept", CorpusEncoding::utf16le, "\xFF\xFE\x61\x00"s, "\uFEFFa"},
      {"utf16be_greek", CorpusEncoding::utf16be, "\x03\xA9\x03\xBC\x03\xAD\x03\xB3\x03\xB1"s, "Ωμέγα"},
      {"utf16le_surrogate_pair", CorpusEncoding::utf16le, "\x61\x00\x3D\xD8\x00\xDE\x62\x00"s, "a😀b"},
      {"utf32le", CorpusEncoding::utf32le, "\x61\x00\x00\x00\xE9\x00\x00\x00\x00\xF6\x01\x00"s, "aé😀"},
      {"utf32be", CorpusEncoding::utf32be, "\x00\x00\x00\x61\x00\x00\x00\xE9\x00\x01\xF6\x00"s, "aé😀"},
      {"iso_8859_1", CorpusEncoding::iso_8859_1, "\x63\x61\x66\xE9\x80", "café\u0080"},
      {"iso_8859_15", CorpusEncoding::iso_8859_15, "\xA4\x20\x63\xBD\x75\x72", "€ cœur"},
      {"windows_1250", CorpusEncoding::windows_1250, "\x50\xF8\xED\x6C\x69\x9A\x20\x9E\x6C\x75\x9D\x6F\x75\xE8\x6B\xFD",
       "Příliš žluťoučký"},
      {"iso_8859_2", CorpusEncoding::iso_8859_2, "\x50\xF8\xED\x6C\x69\xB9\x20\xBE\x6C\x75\xBB\x6F\x75\xE8\x6B\xFD",
       "Příliš žluťoučký"},
      {"windows_1251", CorpusEncoding::windows_1251, "\xCF\xF0\xE8\xE2\xE5\xF2\x2C\x20\xEC\xE8\xF0", "Привет, мир"},
      {"koi8_r", CorpusEncoding::koi8_r, "\xF0\xD2\xC9\xD7\xC5\xD4\x2C\x20\xCD\xC9\xD2", "Привет, мир"},
      {"iso_8859_5", CorpusEncoding::iso_8859_5, "\xBF\xE0\xD8\xD2\xD5\xE2\x2C\x20\xDC\xD8\xE0", "Привет, мир"},
      {"windows_1253", CorpusEncoding::windows_1253, "\xA2\xF1\xE8\xF1\xEF", "Άρθρο"},
      {"iso_8859_7", CorpusEncoding::iso_8859_7, "\xB6\xF1\xE8\xF1\xEF", "Άρθρο"},
      {"windows_1254", CorpusEncoding::windows_1254, "\xDD\x73\x74\x61\x6E\x62\x75\x6C\x20\xF0\xFC\xFE\xF6\xE7",
       "İstanbul ğüşöç"},
      {"iso_8859_9", CorpusEncoding::iso_8859_9, "\xDD\x73\x74\x61\x6E\x62\x75\x6C\x20\xF0\xFC\xFE\xF6\xE7",
       "İstanbul ğüşöç"},
      {"windows_1255", CorpusEncoding::windows_1255, "\xF9\xEC\xE5\xED", "שלום"},
      {"iso_8859_8", CorpusEncoding::iso_8859_8, "\xF9\xEC\xE5\xED", "שלום"},
      {"windows_1256", CorpusEncoding::windows_1256, "\xD3\xE1\xC7\xE3", "سلام"},
      {"iso_8859_6", CorpusEncoding::iso_8859_6, "\xD3\xE4\xC7\xE5", "سلام"},
      {"shift_jis", CorpusEncoding::shift_jis, "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67",
       "日本語のテキスト"},
      {"euc_jp", CorpusEncoding::euc_jp, "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xC6\xA5\xAD\xA5\xB9\xA5\xC8",
       "日本語のテキスト"},
      {"gb18030_four_byte_sequence", CorpusEncoding::gb18030, "\xD6\xD0\xCE\xC4\xA8\xA6\x94\x39\xFC\x36", "中文é😀"},
      {"big5", CorpusEncoding::big5, "\xA4\xA4\xA4\xE5\xA6\x72", "中文字"},
      {"euc_kr", CorpusEncoding::euc_kr, "\xC7\xD1\xB1\xB9\xBE\xEE", "한국어"},
      {"shift_jis_crlf_and_lone_cr", CorpusEncoding::shift_jis, "\x93\xFA\r\n\x96\x7B\r\x8C\xEA\r", "日\n本\n語\n"},
  };
  for (const IcuCase& c : cases) {
    const DecodedCorpus decoded = decode_corpus_bytes(c.bytes, c.encoding);
    EXPECT_EQ(decoded.utf8, c.text) << c.name;
    EXPECT_EQ(decoded.outcome.undecodable_bytes, 0u) << c.name;
    EXPECT_EQ(decoded.outcome.doubt, EncodingDoubt::none) << c.name;
    // The field is filled only when the encoding was left to Detect; here the caller named it, so
    // it must stay unset.
    EXPECT_FALSE(decoded.outcome.detected) << c.name;
  }
}

// What cannot be decoded becomes U+FFFD, one per sequence, never the
// U+001A (SUB) that ICU puts by default for a single byte in some code
// pages; the count is of bytes, as UTF-8's dropped bytes are counted.
TEST(DecodeThroughIcu, ReplacesWhatCannotBeDecodedAndCountsItsBytes) {
  // The literals are split after some escapes because a hex escape takes in every hex digit that
  // follows: "\xFF" and "b" written together would be read as one escape. The count can exceed the
  // number of U+FFFD: a lone surrogate in UTF-16 gives one replacement character but counts 2
  // bytes, while the odd last byte of "a\0b" counts 1.
  const struct {
    const char* name;
    CorpusEncoding encoding;
    std::string bytes;
    std::string text;
    std::uint64_t undecodable;
  } cases[] = {
      {"shift_jis_cut_at_the_end", CorpusEncoding::shift_jis, "\x93\xFA\x96", "日\uFFFD", 1},
      {"euc_kr_invalid_byte", CorpusEncoding::euc_kr, "a\xFF" "b", "a\uFFFDb", 1},
      {"gb18030_lone_0x80", CorpusEncoding::gb18030, "a\x80" "b", "a\uFFFDb", 1},
      {"iso_8859_8_unassigned", CorpusEncoding::iso_8859_8, "a\xA1" "b", "a\uFFFDb", 1},
      {"utf16le_odd_length", CorpusEncoding::utf16le, "a\0b"s, "a\uFFFD", 1},
      {"utf16le_lone_high_surrogate", CorpusEncoding::utf16le, "\x00\xD8\x61\x00"s, "\uFFFDa", 2},
      {"utf16be_lone_low_surrogate", CorpusEncoding::utf16be, "\xDC\x00\x00\x61"s, "\uFFFDa", 2},
  };
  for (const auto& c : cases) {
    const DecodedCorpus decoded = decode_corpus_bytes(c.bytes, c.encoding);
    EXPECT_EQ(decoded.utf8, c.text) << c.name;
    EXPECT_EQ(decoded.outcome.undecodable_bytes, c.undecodable) << c.name;
  }
}

// ICU hands over the text in pieces, and the bytes go in by the mebibyte: a
// CR LF split between two pieces or two chunks is still one line end, and a
// CR at the end of one piece before a letter is one too.
TEST(DecodeThroughIcu, LineEndsAcrossPiecesAndChunks) {
  // The lengths lie around 65,536 code units and one mebibyte of input. With 65,535 letters the CR
  // is the last of the first 65,536 units and the LF opens the next; with 524,287 letters the CR
  // ends at byte 1,048,576 and the LF is the first thing in the second mebibyte. The neighbouring
  // lengths put the pair wholly on one side.
  for (const std::size_t before : {65'534u, 65'535u, 65'536u, 524'286u, 524'287u, 524'288u}) {
    const std::string run(before, 'a');
    EXPECT_EQ(decode_corpus_bytes(utf16le(run + "\r\nb\r\n"), CorpusEncoding::utf16le).utf8, run + "\nb\n")
        << before;
    // The first CR stands alone before a letter. In "\r\r\n" the first CR is a line end of its own
    // and the second joins the LF, so two line ends follow the b, not one or three.
    EXPECT_EQ(decode_corpus_bytes(utf16le(run + "\rb\r\r\n"), CorpusEncoding::utf16le).utf8, run + "\nb\n\n")
        << before;
  }
}

// One row for Detect: the encoding it must settle on and the text that then comes out. Rows that
// lose no bytes leave the last field at 0.
struct DetectCase {
  const char* name;
  std::string bytes;
  CorpusEncoding detected;
  std::string text;  // decoded
  std::uint64_t undecodable = 0;
};

// The same sentences as in the Windows-1251 fixture. Each of the two byte strings is also valid in
// the other's code page, where it gives the wrong Cyrillic letters, so validity alone cannot tell
// them apart.
const std::string kRussianKoi8r =
    "\xF7\xD3\xC5\x20\xD3\xDE\xC1\xD3\xD4\xCC\xC9\xD7\xD9\xC5\x20\xD3\xC5\xCD\xD8\xC9\x20\xD0\xCF\xC8\xCF\xD6\xC9\x20"
    "\xC4\xD2\xD5\xC7\x20\xCE\xC1\x20\xC4\xD2\xD5\xC7\xC1\x2C\x20\xCB\xC1\xD6\xC4\xC1\xD1\x20\xCE\xC5\xD3\xDE\xC1\xD3"
    "\xD4\xCC\xC9\xD7\xC1\xD1\x20\xD3\xC5\xCD\xD8\xD1\x20\xCE\xC5\xD3\xDE\xC1\xD3\xD4\xCC\xC9\xD7\xC1\x20\xD0\xCF\x2D"
    "\xD3\xD7\xCF\xC5\xCD\xD5\x2E\x20\xF7\xD3\xA3\x20\xD3\xCD\xC5\xDB\xC1\xCC\xCF\xD3\xD8\x20\xD7\x20\xC4\xCF\xCD\xC5"
    "\x20\xEF\xC2\xCC\xCF\xCE\xD3\xCB\xC9\xC8\x2E\x0A";
const std::string kRussianWindows1251 =
    "\xC2\xF1\xE5\x20\xF1\xF7\xE0\xF1\xF2\xEB\xE8\xE2\xFB\xE5\x20\xF1\xE5\xEC\xFC\xE8\x20\xEF\xEE\xF5\xEE\xE6\xE8\x20"
    "\xE4\xF0\xF3\xE3\x20\xED\xE0\x20\xE4\xF0\xF3\xE3\xE0\x2C\x20\xEA\xE0\xE6\xE4\xE0\xFF\x20\xED\xE5\xF1\xF7\xE0\xF1"
    "\xF2\xEB\xE8\xE2\xE0\xFF\x20\xF1\xE5\xEC\xFC\xFF\x20\xED\xE5\xF1\xF7\xE0\xF1\xF2\xEB\xE8\xE2\xE0\x20\xEF\xEE\x2D"
    "\xF1\xE2\xEE\xE5\xEC\xF3\x2E\x20\xC2\xF1\xB8\x20\xF1\xEC\xE5\xF8\xE0\xEB\xEE\xF1\xFC\x20\xE2\x20\xE4\xEE\xEC\xE5"
    "\x20\xCE\xE1\xEB\xEE\xED\xF1\xEA\xE8\xF5\x2E\x0A";
// The common expected text of both Russian fixtures. It also serves as UTF-8 input for the rows
// with a mark and with a stray byte.
const std::string kRussian =
    "Все счастливые семьи похожи друг на друга, каждая несчастливая семья несчастлива по-своему. "
    "Всё смешалось в доме Облонских.\n";

// The accented letters used here (í, č, á, ý, ě) have the same bytes in Windows-1250. Decoding
// with either would give the right text, so it is the expected encoding in the table, not the
// text, that pins the choice to ISO-8859-2.
const std::string kCzechLatin2 =
    "\x42\x79\x6C\x20\x70\x6F\x7A\x64\x6E\xED\x20\x76\x65\xE8\x65\x72\x20\x2D\x20\x70\x72\x76\x6E\xED\x20\x6D\xE1\x6A"
    "\x20\x2D\x20\x76\x65\xE8\x65\x72\x6E\xED\x20\x6D\xE1\x6A\x20\x2D\x20\x62\x79\x6C\x20\x6C\xE1\x73\x6B\x79\x20\xE8"
    "\x61\x73\x2E\x20\x48\x72\x64\x6C\x69\xE8\xE8\x69\x6E\x20\x7A\x76\x61\x6C\x20\x6B\x75\x20\x6C\xE1\x73\x63\x65\x20"
    "\x68\x6C\x61\x73\x2C\x20\x6B\x64\x65\x20\x62\x6F\x72\x6F\x76\xFD\x20\x7A\x61\x76\xE1\x6E\xEC\x6C\x20\x68\xE1\x6A"
    "\x2E\x0A";
const std::string kCzech =
    "Byl pozdní večer - první máj - večerní máj - byl lásky čas. Hrdliččin zval ku lásce hlas, kde borový "
    "zaváněl háj.\n";

// Second bytes can fall in the ASCII range: the full stop "。" is 0x81 0x42, whose second byte is
// the letter B on its own. Bytes therefore have to be judged in pairs.
const std::string kJapaneseShiftJis =
    "\x8C\xE1\x94\x79\x82\xCD\x94\x4C\x82\xC5\x82\xA0\x82\xE9\x81\x42\x96\xBC\x91\x4F\x82\xCD\x82\xDC\x82\xBE\x96\xB3"
    "\x82\xA2\x81\x42\x82\xC7\x82\xB1\x82\xC5\x90\xB6\x82\xEA\x82\xBD\x82\xA9\x82\xC6\x82\xF1\x82\xC6\x8C\xA9\x93\x96"
    "\x82\xAA\x82\xC2\x82\xA9\x82\xCA\x81\x42\x0A";
const std::string kJapanese = "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\n";

// Two-byte characters only, with both bytes above 0xA0; the four-byte form of GB18030 is covered
// by the emoji in the decoding table above.
const std::string kChineseGb18030 =
    "\xBB\xB0\xCB\xB5\xCC\xEC\xCF\xC2\xB4\xF3\xCA\xC6\xA3\xAC\xB7\xD6\xBE\xC3\xB1\xD8\xBA\xCF\xA3\xAC\xBA\xCF\xBE\xC3"
    "\xB1\xD8\xB7\xD6\xA1\xA3\xD6\xDC\xC4\xA9\xC6\xDF\xB9\xFA\xB7\xD6\xD5\xF9\xA3\xAC\xB2\xA2\xC8\xEB\xD3\xDA\xC7\xD8"
    "\xA1\xA3\x0A";
const std::string kChinese = "话说天下大势，分久必合，合久必分。周末七国分争，并入于秦。\n";

// "Über die Brücke gingen fünf große Bären.\n"
const std::string kGermanUtf16leWithMark =
    "\xFF\xFE\xDC\x00\x62\x00\x65\x00\x72\x00\x20\x00\x64\x00\x69\x00\x65\x00\x20\x00\x42\x00\x72\x00\xFC\x00\x63\x00"
    "\x6B\x00\x65\x00\x20\x00\x67\x00\x69\x00\x6E\x00\x67\x00\x65\x00\x6E\x00\x20\x00\x66\x00\xFC\x00\x6E\x00\x66\x00"
    "\x20\x00\x67\x00\x72\x00\x6F\x00\xDF\x00\x65\x00\x20\x00\x42\x00\xE4\x00\x72\x00\x65\x00\x6E\x00\x2E\x00\x0A\x00"s;
// No byte-order mark. Every character is below U+0100, so each unit starts with a zero byte: the
// zeros stand at even offsets, which is what points to big-endian.
const std::string kGermanUtf16be =
    "\x00\xDC\x00\x62\x00\x65\x00\x72\x00\x20\x00\x64\x00\x69\x00\x65\x00\x20\x00\x42\x00\x72\x00\xFC\x00\x63\x00\x6B"
    "\x00\x65\x00\x20\x00\x67\x00\x69\x00\x6E\x00\x67\x00\x65\x00\x6E\x00\x20\x00\x66\x00\xFC\x00\x6E\x00\x66\x00\x20"
    "\x00\x67\x00\x72\x00\x6F\x00\xDF\x00\x65\x00\x20\x00\x42\x00\xE4\x00\x72\x00\x65\x00\x6E\x00\x2E\x00\x0A"s;
const std::string kGerman = "Über die Brücke gingen fünf große Bären.\n";

// Three short lines of Chinese: only the line ends have a zero byte.
const std::string kChineseUtf16le =
    "\xDD\x8B\xF4\x8B\x29\x59\x0B\x4E\x27\x59\xBF\x52\x0C\xFF\x0A\x00\x06\x52\x45\x4E\xC5\x5F\x08\x54\x0C\xFF\x0A\x00"
    "\x08\x54\x45\x4E\xC5\x5F\x06\x52\x02\x30\x0A\x00"s;
// Twenty UTF-16 units, 40 bytes in all, of which just the three line ends supply a zero, each at
// an odd offset. That is far less evidence than the German text gives.
const std::string kChineseLines = "话说天下大势，\n分久必合，\n合久必分。\n";

// An English licence in front of the Russian text, longer than what ICU's
// detector looks at.
std::string english_header() {
  std::string header;
  // Each line is 62 bytes, so 150 of them put 9,300 bytes of pure ASCII before the first byte that
  // says anything about the encoding.
  for (int i = 0; i < 150; ++i) header += "The Project Gutenberg EBook of Anna Karenina, by Leo Tolstoy.\n";
  return header;
}

TEST(Detect, FindsTheEncodingOfShortRealTexts) {
  // The UTF-32LE mark begins with FF FE, which is also the whole UTF-16LE mark, so the longer one
  // has to win. A mark is kept in the text as U+FEFF. Plain ASCII and empty input count as UTF-8.
  // In the stray-byte row 0xE9 could open a three-byte sequence, but the next byte is itself a
  // lead byte, so just that one byte is dropped.
  const DetectCase cases[] = {
      {"russian_koi8_r", kRussianKoi8r, CorpusEncoding::koi8_r, kRussian},
      {"russian_windows_1251", kRussianWindows1251, CorpusEncoding::windows_1251, kRussian},
      {"russian_after_an_english_header", english_header() + kRussianKoi8r, CorpusEncoding::koi8_r,
       english_header() + kRussian},
      {"czech_latin_2", kCzechLatin2, CorpusEncoding::iso_8859_2, kCzech},
      {"japanese_shift_jis", kJapaneseShiftJis, CorpusEncoding::shift_jis, kJapanese},
      {"chinese_gb18030", kChineseGb18030, CorpusEncoding::gb18030, kChinese},
      {"german_utf16le_with_mark", kGermanUtf16leWithMark, CorpusEncoding::utf16le, "\uFEFF" + kGerman},
      {"german_utf16be_without_mark", kGermanUtf16be, CorpusEncoding::utf16be, kGerman},
      {"chinese_utf16le_without_mark", kChineseUtf16le, CorpusEncoding::utf16le, kChineseLines},
      {"utf32le_with_mark", "\xFF\xFE\x00\x00\x61\x00\x00\x00"s, CorpusEncoding::utf32le, "\uFEFFa"},
      {"utf8_with_mark", "\xEF\xBB\xBF" + kRussian, CorpusEncoding::utf8, "\uFEFF" + kRussian},
      {"utf8", kJapanese, CorpusEncoding::utf8, kJapanese},
      {"ascii", "plain text\r\n", CorpusEncoding::utf8, "plain text\n"},
      {"empty", "", CorpusEncoding::utf8, ""},
      // One stray byte among many UTF-8 letters is damage, not another
      // encoding: it is left out and counted, the rest is kept.
      {"utf8_with_a_stray_byte", kRussian + "\xE9" + kRussian, CorpusEncoding::utf8, kRussian + kRussian, 1},
      // The euro sign's byte 0x80 is in Windows-1252 only.
      {"german_windows_1252", "F\xFC" "r 5 \x80 gab es s\xFC\xDF" "e \xC4pfel und gro\xDF" "e B\xE4ren aus M\xFCnchen.\n",
       CorpusEncoding::windows_1252, "Für 5 € gab es süße Äpfel und große Bären aus München.\n"},
  };
  for (const DetectCase& c : cases) {
    EXPECT_EQ(detect_encoding(c.bytes), c.detected) << c.name;
    // Decoding with Detect must report the same encoding as asking detect_encoding() directly, and
    // must read the text in it.
    const DecodedCorpus decoded = decode_corpus_bytes(c.bytes, CorpusEncoding::detect);
    EXPECT_EQ(decoded.outcome.detected, c.detected) << c.name;
    EXPECT_EQ(decoded.utf8, c.text) << c.name;
    EXPECT_EQ(decoded.outcome.undecodable_bytes, c.undecodable) << c.name;
    // An encoding found by Detect is not questioned again.
    EXPECT_EQ(decoded.outcome.doubt, EncodingDoubt::none) << c.name;
  }
}

// UTF-16 without a byte-order mark searched as UTF-8 was advised to be
// ANSI, and searched as ANSI was not named at all; it is now recognised
// whatever it is read as, and so are the other signs of a wrong choice.
TEST(EncodingDoubtOfBytes, RecognisesUtf16WithoutAMarkAndUtf8InAnyCodePage) {
  // The same bytes appear under several choices because the doubt depends on both. The UTF-32LE
  // mark is no doubt when UTF-32LE was chosen, but is one under UTF-16LE, whose own mark it
  // contains. ASCII raises none under KOI8-R, which reads it unchanged, yet does under UTF-16LE,
  // which would pair its letters into other characters. With Detect there is no choice to doubt.
  const struct {
    const char* name;
    std::string bytes;
    CorpusEncoding chosen;
    EncodingDoubt doubt;
  } cases[] = {
      {"utf16le_as_utf8", kChineseUtf16le, CorpusEncoding::utf8, EncodingDoubt::looks_like_utf16le},
      {"utf16le_as_ansi", kChineseUtf16le, CorpusEncoding::windows_1252, EncodingDoubt::looks_like_utf16le},
      {"utf16le_ascii_as_ansi", utf16le("not a word here\r\n"), CorpusEncoding::windows_1252,
       EncodingDoubt::looks_like_utf16le},
      {"utf16be_as_latin_2", kGermanUtf16be, CorpusEncoding::iso_8859_2, EncodingDoubt::looks_like_utf16be},
      {"utf16be_as_utf16le", kGermanUtf16be, CorpusEncoding::utf16le, EncodingDoubt::looks_like_utf16be},
      {"utf16le_mark_as_utf16be", kGermanUtf16leWithMark, CorpusEncoding::utf16be, EncodingDoubt::looks_like_utf16le},
      {"utf16le_as_utf16le", kChineseUtf16le, CorpusEncoding::utf16le, EncodingDoubt::none},
      {"utf16be_as_utf16be", kGermanUtf16be, CorpusEncoding::utf16be, EncodingDoubt::none},
      {"utf16le_as_detect", kChineseUtf16le, CorpusEncoding::detect, EncodingDoubt::none},
      {"utf32le_mark_as_utf16le", "\xFF\xFE\x00\x00\x61\x00\x00\x00"s, CorpusEncoding::utf16le,
       EncodingDoubt::utf32_bom},
      {"utf32le_mark_as_utf32le", "\xFF\xFE\x00\x00\x61\x00\x00\x00"s, CorpusEncoding::utf32le, EncodingDoubt::none},
      {"utf8_as_koi8_r", kJapanese, CorpusEncoding::koi8_r, EncodingDoubt::looks_like_utf8},
      {"ascii_as_utf16le", "plain text\n", CorpusEncoding::utf16le, EncodingDoubt::looks_like_utf8},
      {"ascii_as_koi8_r", "plain text\n", CorpusEncoding::koi8_r, EncodingDoubt::none},
      {"koi8_r_as_koi8_r", kRussianKoi8r, CorpusEncoding::koi8_r, EncodingDoubt::none},
      // The Windows-1252 rules stay as they were.
      {"koi8_r_as_ansi", kRussianKoi8r, CorpusEncoding::windows_1252, EncodingDoubt::none},
      {"utf8_as_ansi", kJapanese, CorpusEncoding::windows_1252, EncodingDoubt::looks_like_utf8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encoding_doubt(c.bytes, c.chosen), c.doubt) << c.name;
    // The doubt must also arrive with the decoded text, so a caller that only decodes gets the
    // same answer as one that asks for it separately.
    EXPECT_EQ(decode_corpus_bytes(c.bytes, c.chosen).outcome.doubt, c.doubt) << c.name;
  }
}

}  // namespace
}  // namespace quorvel
