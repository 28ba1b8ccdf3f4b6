#include "core/io/corpus_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include "core/base/text.h"

namespace quorvel {

namespace {

constexpr std::size_t kCheckpointStride = 128;

// Decoding asks whether to stop after every chunk of this many input bytes.
constexpr std::size_t kDecodeChunk = 1024 * 1024;

// Asks should_stop each time the input position passes another chunk.
class ChunkedStop {
 public:
  explicit ChunkedStop(const std::function<bool()>& should_stop) : should_stop_(should_stop) {}
  bool at(std::size_t pos) {
    if (pos < next_check_) return false;
    next_check_ = pos + kDecodeChunk;
    return should_stop_ && should_stop_();
  }

 private:
  const std::function<bool()>& should_stop_;
  std::size_t next_check_ = kDecodeChunk;
};

bool is_continuation_byte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;

// Eight bytes as one word, the first byte lowest.
std::uint64_t load_block(const void* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The high bit of every byte of an all-ASCII block that is whitespace
// (0x09..0x0D or 0x1C..0x20, the set of kAsciiWhitespace below). Adding
// 0x80 - n sets a byte's high bit exactly when it is at least n, and no
// ASCII byte carries into the next.
std::uint64_t ascii_whitespace_bytes(std::uint64_t block) {
  const auto at_least = [block](std::uint64_t n) { return (block + kOnes * (0x80 - n)) & kHighBits; };
  return (at_least(0x09) & ~at_least(0x0E)) | (at_least(0x1C) & ~at_least(0x21));
}

// The number of bytes of a word whose high bit is set, where no other bit
// is. Without a population-count instruction in the target's baseline,
// std::popcount becomes a library call that costs more than the rest of the
// word counting; shifted down, the bits sum in the top byte of a product.
std::uint64_t count_high_bits(std::uint64_t high_bits) { return ((high_bits >> 7) * kOnes) >> 56; }

// True when none of the 8 bytes at p is above 0x7F or a CR: such a block
// needs neither UTF-8 validation nor line-end translation.
bool is_plain_ascii_block(const unsigned char* p) {
  const std::uint64_t word = load_block(p);
  const std::uint64_t cr_diff = word ^ (kOnes * '\r');
  const bool has_cr = ((cr_diff - kOnes) & ~cr_diff & kHighBits) != 0;
  return (word & kHighBits) == 0 && !has_cr;
}

// Writes decoded characters into the front of the buffer being decoded (the
// output never outruns the input) and turns CR LF and lone CR into LF as it
// goes. A CR is written as LF at once; an LF right after an emitted CR is then
// swallowed, even when dropped bytes stood between the two.
class LineEndWriter {
 public:
  explicit LineEndWriter(unsigned char* out) : out_(out) {}

  void ascii(unsigned char byte) {
    if (byte == '\n' && after_cr_) {
      after_cr_ = false;
      return;
    }
    after_cr_ = byte == '\r';
    out_[written_++] = after_cr_ ? '\n' : byte;
  }

  // A run of bytes that holds no CR and is not an LF following a CR.
  void plain(const unsigned char* bytes, std::size_t count) {
    if (count == 0) return;
    if (bytes != out_ + written_) std::memmove(out_ + written_, bytes, count);
    written_ += count;
    after_cr_ = false;
  }

  std::size_t written() const { return written_; }
  bool after_cr() const { return after_cr_; }

 private:
  unsigned char* out_;
  std::size_t written_ = 0;
  bool after_cr_ = false;
};

// False when stopped.
bool decode_utf8_in_place(std::string& buffer, std::uint64_t& dropped, const std::function<bool()>& should_stop) {
  ChunkedStop stop(should_stop);
  auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
  const std::size_t size = buffer.size();
  LineEndWriter writer(bytes);
  std::size_t pos = 0;
  while (pos < size) {
    if (stop.at(pos)) return false;
    if (size - pos >= 8 && is_plain_ascii_block(bytes + pos) &&
        !(writer.after_cr() && bytes[pos] == '\n')) {
      writer.plain(bytes + pos, 8);
      pos += 8;
      continue;
    }
    const unsigned char lead = bytes[pos];
    if (lead < 0x80) {
      writer.ascii(lead);
      ++pos;
      continue;
    }
    const std::size_t length = valid_utf8_sequence_length(buffer, pos);
    if (length == 0) {
      ++pos;
      ++dropped;
      continue;
    }
    writer.plain(bytes + pos, length);
    pos += length;
  }
  buffer.resize(writer.written());
  return true;
}

// The Windows-1252 characters of 0x80..0x9F; 0 marks the five bytes that
// have none. 0xA0..0xFF are the Latin-1 characters of the same value.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char32_t windows_1252_character(unsigned char byte) {
  if (byte < 0x80 || byte >= 0xA0) return byte;
  return kWindows1252High[byte - 0x80];
}

// Length of the run at the start of bytes that Windows-1252 and UTF-8 share
// and that needs no line-end translation: ASCII other than CR.
std::size_t plain_ascii_run(std::string_view bytes) {
  std::size_t length = 0;
  while (length < bytes.size() && static_cast<unsigned char>(bytes[length]) < 0x80 && bytes[length] != '\r') {
    ++length;
  }
  return length;
}

// Windows-1252 text grows when it becomes UTF-8, so it gets a new buffer; the
// raw bytes are released as soon as it is built.
DecodedCorpus decode_windows_1252(std::string bytes, const std::function<bool()>& should_stop) {
  ChunkedStop stop(should_stop);
  const std::string_view input = bytes;
  DecodedCorpus decoded;
  std::string& utf8 = decoded.utf8;
  utf8.reserve(input.size() + input.size() / 8);
  bool after_cr = false;
  std::size_t pos = 0;
  while (pos < input.size()) {
    if (stop.at(pos)) return {{}, decoded.outcome, true};
    if (const std::size_t run = plain_ascii_run(input.substr(pos)); run > 0) {
      const std::size_t skipped_lf = after_cr && input[pos] == '\n' ? 1 : 0;
      utf8.append(input.substr(pos + skipped_lf, run - skipped_lf));
      after_cr = false;
      pos += run;
      continue;
    }
    const auto byte = static_cast<unsigned char>(input[pos++]);
    const char32_t character = windows_1252_character(byte);
    if (character == 0) {  // no character (NUL is in the ASCII run)
      ++decoded.outcome.undecodable_bytes;
      continue;
    }
    after_cr = character == U'\r';
    append_utf8(utf8, after_cr ? U'\n' : character);
  }
  return decoded;
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

void throw_on_failure(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
}

Converter open_converter(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(name, &status));
  throw_on_failure(status, name);
  return converter;
}

// One U+FFFD for each sequence that cannot be decoded (left alone, ICU puts
// U+001A for a single byte in some code pages, which no reader knows), and
// the sequence's bytes counted.
void replace_undecodable(const void* context, UConverterToUnicodeArgs* args, const char* /*bytes*/,
                         std::int32_t length, UConverterCallbackReason reason, UErrorCode* status) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  *static_cast<std::uint64_t*>(const_cast<void*>(context)) += static_cast<std::uint64_t>(length);
  *status = U_ZERO_ERROR;
  static constexpr UChar kReplacement = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

// Decodes through ICU from the file's encoding to UTF-8, a piece at a time
// through a small UTF-16 pivot: no UTF-16 copy of the file is ever made.
class IcuDecoder {
 public:
  explicit IcuDecoder(CorpusEncoding encoding)
      : source_(open_converter(icu_converter_name(encoding))), utf8_(open_converter("UTF-8")) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(source_.get(), replace_undecodable, &undecodable_bytes_, nullptr, nullptr, &status);
    throw_on_failure(status, "ucnv_setToUCallBack");
  }
  // The callback holds the address of the count.
  IcuDecoder(const IcuDecoder&) = delete;
  IcuDecoder& operator=(const IcuDecoder&) = delete;

  // Converts all of input from the start, handing each piece of UTF-8 to
  // sink; false when stop said to stop between two chunks.
  template <class Sink>
  bool run(std::string_view input, const std::function<bool()>& should_stop, Sink&& sink) {
    undecodable_bytes_ = 0;
    UChar* pivot_source = pivot_.data();
    UChar* pivot_target = pivot_.data();
    const char* in = input.data();
    const char* const end = in + input.size();
    bool reset = true;
    while (true) {
      const char* chunk_end = static_cast<std::size_t>(end - in) > kDecodeChunk ? in + kDecodeChunk : end;
      const bool flush = chunk_end == end;
      UErrorCode status = U_BUFFER_OVERFLOW_ERROR;
      while (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        char* out = piece_.data();
        ucnv_convertEx(utf8_.get(), source_.get(), &out, piece_.data() + piece_.size(), &in, chunk_end,
                       pivot_.data(), &pivot_source, &pivot_target, pivot_.data() + pivot_.size(), reset, flush,
                       &status);
        reset = false;
        sink(std::string_view(piece_.data(), static_cast<std::size_t>(out - piece_.data())));
      }
      throw_on_failure(status, "ucnv_convertEx");
      if (flush) return true;
      if (should_stop && should_stop()) return false;
    }
  }

  std::uint64_t undecodable_bytes() const { return undecodable_bytes_; }

 private:
  Converter source_;
  Converter utf8_;
  std::uint64_t undecodable_bytes_ = 0;  // written by replace_undecodable
  std::vector<UChar> pivot_ = std::vector<UChar>(16 * 1024);
  std::vector<char> piece_ = std::vector<char>(64 * 1024);
};

// Appends UTF-8 to out with CR LF and lone CR as LF; after_cr carries a CR
// that ended the previous piece, so that a pair split between two pieces
// is still one line end.
void append_with_line_ends(std::string& out, std::string_view piece, bool& after_cr) {
  std::size_t pos = after_cr && piece.starts_with('\n') ? 1 : 0;
  if (!piece.empty()) after_cr = false;
  while (pos < piece.size()) {
    const std::size_t cr = piece.find('\r', pos);
    if (cr == std::string_view::npos) {
      out.append(piece.substr(pos));
      return;
    }
    out.append(piece.substr(pos, cr - pos));
    out.push_back('\n');
    pos = cr + 1;
    if (pos == piece.size()) {
      after_cr = true;
    } else if (piece[pos] == '\n') {
      ++pos;
    }
  }
}

// The first pass measures the UTF-8, so that the text is allocated once at
// its size: a growing string would hold its old and new buffers at once.
DecodedCorpus decode_with_icu(std::string bytes, CorpusEncoding encoding, const std::function<bool()>& should_stop) {
  IcuDecoder decoder(encoding);
  std::size_t utf8_size = 0;
  if (!decoder.run(bytes, should_stop, [&](std::string_view piece) { utf8_size += piece.size(); })) {
    return {{}, {}, true};
  }
  DecodedCorpus decoded;
  decoded.utf8.reserve(utf8_size);
  bool after_cr = false;
  if (!decoder.run(bytes, should_stop,
                   [&](std::string_view piece) { append_with_line_ends(decoded.utf8, piece, after_cr); })) {
    return {{}, {}, true};
  }
  decoded.outcome.undecodable_bytes = decoder.undecodable_bytes();
  return decoded;
}

// Whitespace among the ASCII characters, by byte.
constexpr std::array<bool, 128> kAsciiWhitespace = [] {
  std::array<bool, 128> table{};
  for (unsigned c = 0x09; c <= 0x0D; ++c) table[c] = true;
  for (unsigned c = 0x1C; c <= 0x20; ++c) table[c] = true;
  return table;
}();

}  // namespace

DecodedCorpus decode_corpus_bytes(std::string bytes, CorpusEncoding encoding,
                                  const std::function<bool()>& should_stop) {
  DecodingOutcome outcome;
  outcome.doubt = encoding_doubt(bytes, encoding);
  if (encoding == CorpusEncoding::detect) {
    encoding = detect_encoding(bytes);
    outcome.detected = encoding;
  }
  DecodedCorpus decoded;
  switch (encoding) {
    case CorpusEncoding::windows_1252:
      decoded = decode_windows_1252(std::move(bytes), should_stop);
      break;
    case CorpusEncoding::utf8:
      decoded.stopped = !decode_utf8_in_place(bytes, decoded.outcome.undecodable_bytes, should_stop);
      if (!decoded.stopped) decoded.utf8 = std::move(bytes);
      break;
    default:
      decoded = decode_with_icu(std::move(bytes), encoding, should_stop);
      break;
  }
  outcome.undecodable_bytes = decoded.outcome.undecodable_bytes;
  decoded.outcome = outcome;
  if (decoded.stopped) decoded.utf8.clear();
  return decoded;
}

// One pass over the text builds the code-point index and counts the words:
// each walk over a corpus file of many megabytes costs as much as the
// search for a rare word, so the two share it.
CorpusText::CorpusText(std::string utf8) : utf8_(std::move(utf8)) {
  checkpoints_.reserve(utf8_.size() / kCheckpointStride + 1);
  const std::string_view text = utf8_;
  std::size_t code_points = 0;
  std::uint64_t words = 0;
  bool in_word = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Eight ASCII bytes at once: eight code points, at most one of them a
    // checkpoint (the stride is longer than a block), and the words that
    // start among them.
    if (text.size() - pos >= 8) {
      const std::uint64_t block = load_block(text.data() + pos);
      if ((block & kHighBits) == 0) {
        const std::size_t to_checkpoint = (kCheckpointStride - code_points % kCheckpointStride) % kCheckpointStride;
        if (to_checkpoint < 8) checkpoints_.push_back(pos + to_checkpoint);
        const std::uint64_t non_space = ~ascii_whitespace_bytes(block) & kHighBits;
        const std::uint64_t before = (non_space << 8) | (in_word ? 0x80u : 0u);
        words += count_high_bits(non_space & ~before);
        in_word = (non_space >> 63) != 0;
        code_points += 8;
        pos += 8;
        continue;
      }
    }
    if (code_points % kCheckpointStride == 0) checkpoints_.push_back(pos);
    ++code_points;
    const auto byte = static_cast<unsigned char>(text[pos]);
    bool whitespace;
    if (byte < 0x80) {
      whitespace = kAsciiWhitespace[byte];
      ++pos;
    } else {
      whitespace = is_whitespace(next_code_point(text, pos));
    }
    words += !whitespace && !in_word;
    in_word = !whitespace;
  }
  checkpoints_.shrink_to_fit();
  length_ = code_points;
  words_ = words;
}

std::size_t CorpusText::byte_offset(std::size_t code_point_offset) const {
  if (code_point_offset >= length_) return utf8_.size();
  std::size_t pos = checkpoints_[code_point_offset / kCheckpointStride];
  for (std::size_t skip = code_point_offset % kCheckpointStride; skip > 0; --skip) {
    ++pos;
    while (is_continuation_byte(static_cast<unsigned char>(utf8_[pos]))) ++pos;
  }
  return pos;
}

std::string_view CorpusText::slice(std::size_t begin, std::size_t end) const {
  const std::size_t first = byte_offset(begin);
  const std::size_t last = byte_offset(end);
  return std::string_view(utf8_).substr(first, last - first);
}

}  // namespace quorvel
