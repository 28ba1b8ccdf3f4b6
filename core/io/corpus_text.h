// Corpus decoding and the decoded text itself.
//
// A text is held once, as UTF-8 bytes: that is what PCRE2's 8-bit mode
// searches, and it is the most compact form for the scripts our users work
// in. Users count in code points, so CorpusText keeps a sparse index from
// code-point offsets to byte offsets for cutting contexts.
//
// Thread safety: a CorpusText is immutable once built, so any number of
// threads may read it at once; the free functions share no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

enum class CorpusEncoding { utf8, windows_1252 };

// The encoding drop-down's choice: "UTF-8" is UTF-8, anything else ("ANSI")
// is Windows-1252.
CorpusEncoding encoding_from_choice(std::string_view choice);

// What a file's bytes say against the encoding chosen for it, beyond bytes
// that could not be decoded: text in the wrong encoding may decode without
// losing a byte and still be counted wrongly.
enum class EncodingDoubt {
  none,
  looks_like_utf8,  // read as Windows-1252, but valid UTF-8 with multi-byte characters
  utf16_bom,        // starts with a UTF-16 byte-order mark: neither encoding fits
  utf32_bom,        // starts with a UTF-32 byte-order mark: neither encoding fits
};
EncodingDoubt encoding_doubt(std::string_view bytes, CorpusEncoding encoding);

// Decodes raw file bytes into valid UTF-8 with LF line ends. UTF-8 drops
// every byte that is not part of a valid sequence and keeps a leading
// byte-order mark as U+FEFF; Windows-1252 drops 0x81 0x8D 0x8F 0x90 0x9D.
// Then CR LF and lone CR become LF. Never fails, but says how many bytes it
// dropped: a file read in the wrong encoding loses most of its accented
// words this way, and the user has to be told.
//
// should_stop, when given, is asked between chunks of a mebibyte: a stop
// leaves the text incomplete and says so, so that a search nobody waits for
// lets go of a big file's memory at once.
struct DecodedCorpus {
  std::string utf8;
  std::uint64_t dropped_bytes = 0;
  bool stopped = false;
  EncodingDoubt doubt = EncodingDoubt::none;  // of the raw bytes, as encoding_doubt says
};
DecodedCorpus decode_corpus_bytes(std::string bytes, CorpusEncoding encoding,
                                  const std::function<bool()>& should_stop = {});

class CorpusText {
 public:
  CorpusText() = default;
  // utf8 must be valid UTF-8 (decode_corpus_bytes makes it so).
  explicit CorpusText(std::string utf8);

  const std::string& utf8() const { return utf8_; }
  std::size_t length() const { return length_; }  // in code points
  // Number of maximal runs of non-whitespace characters (the program's
  // whitespace set).
  std::uint64_t words() const { return words_; }

  // Byte offset of a code-point offset (0 <= offset <= length()).
  std::size_t byte_offset(std::size_t code_point_offset) const;

  // The code points [begin, end) as UTF-8 (begin <= end <= length()).
  std::string_view slice(std::size_t begin, std::size_t end) const;

 private:
  std::string utf8_;
  std::size_t length_ = 0;
  std::uint64_t words_ = 0;
  std::vector<std::size_t> checkpoints_;  // byte offset of every kCheckpointStride-th code point
};

}  // namespace quorvel
