#include "core/io/corpus_encoding.h"

#include <unicode/ucsdet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/base/text.h"

namespace quorvel {

namespace {

struct EncodingEntry {
  CorpusEncoding encoding;
  std::string_view name;  // the drop-down's
  const char* icu_name;   // ICU's converter, or null where the program decodes itself
};

// The drop-down's order: the two of old, Detect, then Unicode and the code
// pages by script, the Windows one first where both are met.
constexpr std::array kEncodings = {
    EncodingEntry{CorpusEncoding::utf8, "UTF-8", nullptr},
    EncodingEntry{CorpusEncoding::windows_1252, "ANSI", nullptr},
    EncodingEntry{CorpusEncoding::detect, "Detect", nullptr},
    EncodingEntry{CorpusEncoding::utf16le, "UTF-16LE", "UTF-16LE"},
    EncodingEntry{CorpusEncoding::utf16be, "UTF-16BE", "UTF-16BE"},
    EncodingEntry{CorpusEncoding::iso_8859_1, "ISO-8859-1", "ISO-8859-1"},
    EncodingEntry{CorpusEncoding::iso_8859_15, "ISO-8859-15", "ISO-8859-15"},
    EncodingEntry{CorpusEncoding::windows_1250, "Windows-1250", "windows-1250"},
    EncodingEntry{CorpusEncoding::iso_8859_2, "ISO-8859-2", "ISO-8859-2"},
    EncodingEntry{CorpusEncoding::windows_1251, "Windows-1251", "windows-1251"},
    EncodingEntry{CorpusEncoding::koi8_r, "KOI8-R", "KOI8-R"},
    EncodingEntry{CorpusEncoding::iso_8859_5, "ISO-8859-5", "ISO-8859-5"},
    EncodingEntry{CorpusEncoding::windows_1253, "Windows-1253", "windows-1253"},
    EncodingEntry{CorpusEncoding::iso_8859_7, "ISO-8859-7", "ISO-8859-7"},
    EncodingEntry{CorpusEncoding::windows_1254, "Windows-1254", "windows-1254"},
    EncodingEntry{CorpusEncoding::iso_8859_9, "ISO-8859-9", "ISO-8859-9"},
    EncodingEntry{CorpusEncoding::windows_1255, "Windows-1255", "windows-1255"},
    EncodingEntry{CorpusEncoding::iso_8859_8, "ISO-8859-8", "ISO-8859-8"},
    EncodingEntry{CorpusEncoding::windows_1256, "Windows-1256", "windows-1256"},
    EncodingEntry{CorpusEncoding::iso_8859_6, "ISO-8859-6", "ISO-8859-6"},
    EncodingEntry{CorpusEncoding::shift_jis, "Shift_JIS", "Shift_JIS"},
    EncodingEntry{CorpusEncoding::euc_jp, "EUC-JP", "EUC-JP"},
    EncodingEntry{CorpusEncoding::gb18030, "GB18030", "GB18030"},
    EncodingEntry{CorpusEncoding::big5, "Big5", "Big5"},
    EncodingEntry{CorpusEncoding::euc_kr, "EUC-KR", "EUC-KR"},
    EncodingEntry{CorpusEncoding::utf32le, "UTF-32LE", "UTF-32LE"},
    EncodingEntry{CorpusEncoding::utf32be, "UTF-32BE", "UTF-32BE"},
};

constexpr std::array<CorpusEncoding, kEncodings.size()> kChoices = [] {
  std::array<CorpusEncoding, kEncodings.size()> choices{};
  for (std::size_t i = 0; i < kEncodings.size(); ++i) choices[i] = kEncodings[i].encoding;
  return choices;
}();

const EncodingEntry& entry_of(CorpusEncoding encoding) {
  return *std::find_if(kEncodings.begin(), kEncodings.end(),
                       [encoding](const EncodingEntry& entry) { return entry.encoding == encoding; });
}

// Lowercase, without '-', '_' and spaces: "Shift_JIS" and "shift-jis" agree.
std::string name_key(std::string_view name) {
  std::string key;
  for (const char c : name) {
    if (c == '-' || c == '_' || c == ' ') continue;
    key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return key;
}

bool is_unicode(CorpusEncoding encoding) {
  switch (encoding) {
    case CorpusEncoding::utf8:
    case CorpusEncoding::utf16le:
    case CorpusEncoding::utf16be:
    case CorpusEncoding::utf32le:
    case CorpusEncoding::utf32be:
      return true;
    default:
      return false;
  }
}

// How much of a file the UTF-16 test and the charset detector look at: a
// few pages of text tell, and a big file is not walked twice for it.
constexpr std::size_t kSampleBytes = 64 * 1024;

std::optional<CorpusEncoding> byte_order_mark(std::string_view bytes) {
  // UTF-32LE's mark begins with UTF-16LE's, so it is asked first.
  if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4))) return CorpusEncoding::utf32le;
  if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) return CorpusEncoding::utf32be;
  if (bytes.starts_with("\xEF\xBB\xBF")) return CorpusEncoding::utf8;
  if (bytes.starts_with("\xFF\xFE")) return CorpusEncoding::utf16le;
  if (bytes.starts_with("\xFE\xFF")) return CorpusEncoding::utf16be;
  return std::nullopt;
}

// UTF-16 without a byte-order mark: text in any 8-bit encoding has next to
// no zero bytes, while UTF-16 has one in every code unit below U+0100, and
// always on the same side of the pair. Even CJK text has its spaces and line
// ends, so one code unit in 256 is asked for; UTF-32 has zeros on both sides.
std::optional<CorpusEncoding> utf16_by_zero_bytes(std::string_view bytes) {
  const std::string_view sample = bytes.substr(0, kSampleBytes);
  std::size_t at_even = 0;
  std::size_t at_odd = 0;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    if (sample[i] == '\0') ++(i % 2 == 0 ? at_even : at_odd);
  }
  const std::size_t code_units = sample.size() / 2;
  const auto one_sided = [code_units](std::size_t many, std::size_t few) {
    return many >= 2 && many * 256 >= code_units && few * 8 <= many;
  };
  if (one_sided(at_odd, at_even)) return CorpusEncoding::utf16le;
  if (one_sided(at_even, at_odd)) return CorpusEncoding::utf16be;
  return std::nullopt;
}

// Whether bytes are UTF-8: valid, or with so few stray bytes among its
// multi-byte characters that the strays are damage rather than another
// encoding (text in a legacy code page forms a valid sequence only now and
// then, and leaves a stray byte at almost every letter it has beyond ASCII).
constexpr std::uint64_t kStrayBytesThatDecide = 4096;

bool reads_as_utf8(std::string_view bytes) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::uint64_t multi_byte = 0;
  std::uint64_t stray = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes.size() - pos >= 8) {
      std::uint64_t block;
      std::memcpy(&block, bytes.data() + pos, sizeof block);
      if ((block & kHighBits) == 0) {
        pos += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t length = valid_utf8_sequence_length(bytes, pos);
    if (length == 0) {
      // Thousands of stray bytes are a code page's letters, not damage: the
      // rest of a big file need not be walked to say so.
      if (++stray >= kStrayBytesThatDecide && multi_byte < 8 * stray) return false;
      ++pos;
    } else {
      ++multi_byte;
      pos += length;
    }
  }
  return multi_byte >= 8 * stray;
}

struct DetectorCloser {
  void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

// ICU's detector, shown the text from the line of the first non-ASCII byte
// on: an English licence or header in front of Russian text would otherwise
// fill the sample with nothing to tell by. Unicode answers are not taken:
// the tests before this one are surer of those.
std::optional<CorpusEncoding> detected_by_icu(std::string_view bytes) {
  const auto first_high = std::find_if(bytes.begin(), bytes.end(),
                                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  std::size_t line_start = bytes.substr(0, first_high - bytes.begin()).rfind('\n');
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  const std::string_view sample = bytes.substr(line_start, kSampleBytes);

  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
  if (U_FAILURE(status)) return std::nullopt;
  ucsdet_setText(detector.get(), sample.data(), static_cast<std::int32_t>(sample.size()), &status);
  std::int32_t found = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &found, &status);
  if (U_FAILURE(status)) return std::nullopt;
  for (std::int32_t i = 0; i < found; ++i) {
    const char* name = ucsdet_getName(matches[i], &status);
    if (U_FAILURE(status)) return std::nullopt;
    const std::optional<CorpusEncoding> encoding = encoding_named(name);
    if (encoding && !is_unicode(*encoding)) return encoding;
  }
  return std::nullopt;
}

}  // namespace

std::span<const CorpusEncoding> encoding_choices() { return kChoices; }

std::string_view encoding_name(CorpusEncoding encoding) { return entry_of(encoding).name; }

const char* icu_converter_name(CorpusEncoding encoding) { return entry_of(encoding).icu_name; }

std::optional<CorpusEncoding> encoding_named(std::string_view name) {
  const std::string key = name_key(name);
  if (key.empty()) return std::nullopt;
  for (const EncodingEntry& entry : kEncodings) {
    if (key == name_key(entry.name) || (entry.icu_name && key == name_key(entry.icu_name))) return entry.encoding;
  }
  if (key == "windows1252") return CorpusEncoding::windows_1252;
  // Hebrew in logical order, as ICU's detector names it: the same bytes.
  if (key == "iso88598i") return CorpusEncoding::iso_8859_8;
  return std::nullopt;
}

CorpusEncoding encoding_from_choice(std::string_view choice) {
  return encoding_named(choice).value_or(CorpusEncoding::windows_1252);
}

CorpusEncoding detect_encoding(std::string_view bytes) {
  if (const std::optional<CorpusEncoding> mark = byte_order_mark(bytes)) return *mark;
  if (const std::optional<CorpusEncoding> utf16 = utf16_by_zero_bytes(bytes)) return *utf16;
  if (reads_as_utf8(bytes)) return CorpusEncoding::utf8;
  return detected_by_icu(bytes).value_or(CorpusEncoding::windows_1252);
}

EncodingDoubt encoding_doubt(std::string_view bytes, CorpusEncoding encoding) {
  if (encoding == CorpusEncoding::detect) return EncodingDoubt::none;
  const auto unless_read_as = [encoding](CorpusEncoding utf16) {
    if (encoding == utf16) return EncodingDoubt::none;
    return utf16 == CorpusEncoding::utf16le ? EncodingDoubt::looks_like_utf16le : EncodingDoubt::looks_like_utf16be;
  };
  const std::optional<CorpusEncoding> mark = byte_order_mark(bytes);
  if (mark == CorpusEncoding::utf32le || mark == CorpusEncoding::utf32be) {
    return encoding == *mark ? EncodingDoubt::none : EncodingDoubt::utf32_bom;
  }
  if (mark == CorpusEncoding::utf16le || mark == CorpusEncoding::utf16be) return unless_read_as(*mark);
  if (const std::optional<CorpusEncoding> utf16 = utf16_by_zero_bytes(bytes)) return unless_read_as(*utf16);
  if (encoding == CorpusEncoding::utf8) return EncodingDoubt::none;
  // Read as UTF-16 or UTF-32, text without their zero bytes becomes rows of
  // CJK characters, whether or not it has any beyond ASCII. Text in a code
  // page with letters beyond ASCII is almost never valid UTF-8 by chance:
  // two of its letters in a row rarely form a sequence.
  const bool read_wrongly_if_utf8 =
      is_unicode(encoding) ||
      std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return read_wrongly_if_utf8 && !find_invalid_utf8(bytes) ? EncodingDoubt::looks_like_utf8 : EncodingDoubt::none;
}

}  // namespace quorvel
