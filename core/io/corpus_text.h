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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/io/corpus_encoding.h"

namespace quorvel {

// What decoding found in one file's bytes, for the notices.
struct DecodingOutcome {
  // Bytes that could not be decoded: UTF-8 and ANSI leave them out, the
  // encodings ICU decodes put one U+FFFD for each undecodable sequence.
  std::uint64_t undecodable_bytes = 0;
  EncodingDoubt doubt = EncodingDoubt::none;  // of the raw bytes, as encoding_doubt says
  std::optional<CorpusEncoding> detected;     // the file's encoding, where Detect found it

  bool worth_a_notice() const { return undecodable_bytes > 0 || doubt != EncodingDoubt::none || detected; }
};

// Decodes raw file bytes into valid UTF-8 with LF line ends. UTF-8 drops
// every byte that is not part of a valid sequence and keeps a leading
// byte-order mark as U+FEFF; Windows-1252 drops 0x81 0x8D 0x8F 0x90 0x9D;
// the other encodings go through ICU's converters, which replace what they
// cannot decode with U+FFFD and also keep a byte-order mark as U+FEFF (the
// same text in UTF-8 and UTF-16 gives the same counts and offsets). Detect
// first finds the file's encoding (detect_encoding). Then CR LF and lone CR
// become LF. Never fails, but says how many bytes it could not decode: a
// file read in the wrong encoding loses most of its accented words this
// way, and the user has to be told.
//
// Memory: UTF-8 is decoded in place; the others need the raw bytes and the
// text at once, but no more (ICU's output is measured in a first pass and
// UTF-16 passes through a small pivot buffer, never a copy of the file).
//
// should_stop, when given, is asked between chunks of a mebibyte: a stop
// leaves the text incomplete and says so, so that a search nobody waits for
// lets go of a big file's memory at once.
struct DecodedCorpus {
  std::string utf8;
  DecodingOutcome outcome;
  bool stopped = false;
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
