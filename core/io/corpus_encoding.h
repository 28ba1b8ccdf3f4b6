// The encodings a corpus file may be read in: their names, which one a
// file's bytes are in (Detect), and what the bytes say against the one
// chosen for them.
//
// Thread safety: free functions that share no state; detection opens ICU's
// charset detector afresh on each call.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace quorvel {

enum class CorpusEncoding {
  utf8,
  windows_1252,  // "ANSI"
  detect,        // each file's own, as detect_encoding finds it
  utf16le,
  utf16be,
  iso_8859_1,
  iso_8859_2,
  iso_8859_5,
  iso_8859_6,
  iso_8859_7,
  iso_8859_8,
  iso_8859_9,
  iso_8859_15,
  windows_1250,
  windows_1251,
  windows_1253,
  windows_1254,
  windows_1255,
  windows_1256,
  koi8_r,
  shift_jis,
  euc_jp,
  gb18030,
  big5,
  euc_kr,
  utf32le,
  utf32be,
};

// Every encoding in the order the drop-down offers them: "UTF-8" (the
// default), "ANSI", "Detect", then the others by script.
std::span<const CorpusEncoding> encoding_choices();

// The drop-down's text: "UTF-8", "ANSI", "Detect", "UTF-16LE", "ISO-8859-2",
// "Windows-1251", "KOI8-R", "Shift_JIS"...
std::string_view encoding_name(CorpusEncoding encoding);

// The encoding a name gives, ignoring case, '-' and '_' ("utf-16le",
// "SHIFT-JIS", "windows1251"); "Windows-1252" is ANSI. ICU's own names for
// the same encodings are accepted too.
std::optional<CorpusEncoding> encoding_named(std::string_view name);

// The encoding drop-down's choice: "UTF-8" is UTF-8, "ANSI" Windows-1252,
// and so on as encoding_named reads them; any other text is Windows-1252.
CorpusEncoding encoding_from_choice(std::string_view choice);

// The name of ICU's converter for the encoding; null for UTF-8, ANSI and
// Detect, which the program decodes itself.
const char* icu_converter_name(CorpusEncoding encoding);

// The encoding a file's bytes are in, never detect. In order: a byte-order
// mark; UTF-16 without one (zero bytes at one parity of offset, the high
// bytes of Latin letters, spaces and line ends); valid or almost entirely
// valid UTF-8 (all-ASCII text included); then ICU's charset detector, on the
// part of the file where its first non-ASCII byte stands. Windows-1252 when
// nothing else fits.
CorpusEncoding detect_encoding(std::string_view bytes);

// What a file's bytes say against the encoding chosen for it, beyond bytes
// that could not be decoded: text in the wrong encoding may decode without
// losing a byte and still be counted wrongly.
enum class EncodingDoubt {
  none,
  looks_like_utf8,     // read in another encoding, but valid UTF-8 (with multi-byte characters
                       // unless read as UTF-16 or UTF-32)
  looks_like_utf16le,  // a UTF-16LE byte-order mark, or zero bytes at odd offsets
  looks_like_utf16be,  // a UTF-16BE byte-order mark, or zero bytes at even offsets
  utf32_bom,           // starts with a UTF-32 byte-order mark that the encoding read does not take
};
EncodingDoubt encoding_doubt(std::string_view bytes, CorpusEncoding encoding);

}  // namespace quorvel
