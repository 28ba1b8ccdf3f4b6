/*
 * Reads a finished zip file back and returns the first thing found wrong with it as text, or an
 * empty text when nothing was. The end record at the file's tail leads to the central directory,
 * whose entries are then checked one by one. A member's bytes pass in chunks through zlib to a
 * running checksum and, for XML, to a parser, so memory use does not grow with the member's
 * inflated size. Row counts and XML errors count only once the parser has been told that the input
 * is over.
 */
#include "export/workbook_check.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvel {

namespace {

// Goes from the last byte down, so the result does not depend on the host's byte order or on
// alignment: 50 4B 03 04 with width 4 gives 0x04034b50. A width above 4 would push the high bytes
// out of the result.
std::uint32_t little_endian(const unsigned char* bytes, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// Borrows the descriptor: workbook_damage opens and closes it, and it must stay open as long as
// the reader is used.
class ZipReader {
 public:
  explicit ZipReader(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}

  bool read_at(std::uint64_t offset, unsigned char* out, std::size_t length) const {
    // Subtracting, once offset is known to be within size_, cannot wrap, whereas offset + length
    // could. With size 100 and offset 90, a length of 20 is refused because 20 > 10.
    if (offset > size_ || length > size_ - offset) return false;
    while (length > 0) {
      // pread may deliver less than was asked, hence the loop. A return of 0 means the file ended
      // early and counts as failure; retrying it would never finish.
      const ssize_t got = ::pread(descriptor_, out, length, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      out += got;
      offset += static_cast<std::uint64_t>(got);
      length -= static_cast<std::size_t>(got);
    }
    return true;
  }
  std::uint64_t size() const { return size_; }

 private:
  int descriptor_;
  std::uint64_t size_;
};

// A member's XML, parsed as it inflates: it must be well-formed (which
// includes valid UTF-8), and its elements named row are counted.
class XmlMember {
 public:
  // The parser keeps the address of rows_, so the object must stay where it was built; zip_problem
  // builds it in place inside its optional. A parser that could not be created is reported later,
  // by parse.
  XmlMember() : parser_(XML_ParserCreate(nullptr)) {
    if (!parser_) return;
    XML_SetUserData(parser_.get(), &rows_);
    XML_SetStartElementHandler(parser_.get(), [](void* rows, const XML_Char* name, const XML_Char**) {
      // The parser is created without namespace handling, so names arrive as written: "row"
      // counts, a prefixed "x:row" would not.
      if (std::string_view(name) == "row") ++*static_cast<std::size_t*>(rows);
    });
  }

  void feed(const unsigned char* bytes, std::size_t length) { parse(bytes, length, false); }

  // What is wrong with the XML once it has all arrived, or an empty text.
  std::string finish() {
    // The empty last call makes expat report what only the end can show, such as an element left
    // open or a document with no element at all.
    parse(nullptr, 0, true);
    return problem_;
  }

  std::size_t rows() const { return rows_; }

 private:
  struct ParserFree {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
  };

  void parse(const unsigned char* bytes, std::size_t length, bool last) {
    // The first error is kept and later chunks are ignored, so the message names the place where
    // the XML first went wrong.
    if (!problem_.empty()) return;
    if (!parser_) {
      problem_ = "no memory to parse it";
      return;
    }
    if (XML_Parse(parser_.get(), reinterpret_cast<const char*>(bytes), static_cast<int>(length), last) ==
        XML_STATUS_ERROR) {
      problem_ = std::string(XML_ErrorString(XML_GetErrorCode(parser_.get()))) + " at line " +
                 std::to_string(XML_GetCurrentLineNumber(parser_.get()));
    }
  }

  std::unique_ptr<XML_ParserStruct, ParserFree> parser_;
  std::size_t rows_ = 0;
  std::string problem_;
};

bool holds_xml(const std::string& member_name) {
  return member_name.ends_with(".xml") || member_name.ends_with(".rels");
}

// One entry as the central directory records it. The checksum and sizes here are what the data is
// measured against; local_header is the offset in the file where the member's own header starts.
struct ZipMember {
  std::string name;
  std::uint16_t method;
  std::uint32_t checksum;
  std::uint32_t compressed_size;
  std::uint32_t size;
  std::uint32_t local_header;
};

// Inflates one member, checking its size and checksum; every byte goes to
// xml when there is one. Returns what is wrong, or an empty text.
std::string check_member(const ZipReader& zip, const ZipMember& member, XmlMember* xml) {
  std::array<unsigned char, 30> local{};
  if (!zip.read_at(member.local_header, local.data(), local.size()) ||
      little_endian(local.data(), 4) != 0x04034b50) {
    return "no local header for " + member.name;
  }
  // The data follows the local header's 30 fixed bytes, its name and its extra field. Both lengths
  // come from the local header, as its extra field may differ from the directory's. A header at
  // 100 with a 19-byte name and no extra field puts the data at 149. The ULL keeps the sum in 64
  // bits.
  std::uint64_t offset = member.local_header + 30ULL + little_endian(&local[26], 2) + little_endian(&local[28], 2);
  if (member.method != 0 && member.method != Z_DEFLATED) return "unknown compression of " + member.name;

  z_stream stream{};
  // Negative window bits select raw deflate, as zip members carry no zlib header or trailer.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return "cannot inflate";
  struct StreamEnd {
    z_stream& stream;
    ~StreamEnd() { inflateEnd(&stream); }
  } stream_end{stream};

  std::vector<unsigned char> input(1 << 18);
  std::vector<unsigned char> output(1 << 18);
  std::uint64_t remaining = member.compressed_size;
  std::uint64_t produced = 0;
  uLong checksum = crc32(0, nullptr, 0);
  // Stored and inflated bytes both go through here, so the checksum, the count and the XML parser
  // see the same data.
  const auto take = [&](const unsigned char* bytes, std::size_t length) {
    checksum = crc32(checksum, bytes, static_cast<uInt>(length));
    produced += length;
    if (xml) xml->feed(bytes, length);
  };
  // A stored member has no end mark of its own, so it counts as ended from the start and skips the
  // draining loop below.
  bool ended = member.method == 0;
  while (remaining > 0) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, input.size()));
    if (!zip.read_at(offset, input.data(), length)) return member.name + " is cut short";
    offset += length;
    remaining -= length;
    if (member.method == 0) {
      take(input.data(), length);
      continue;
    }
    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(length);
    while (stream.avail_in > 0 && !ended) {
      stream.next_out = output.data();
      stream.avail_out = static_cast<uInt>(output.size());
      const int status = inflate(&stream, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END) return member.name + " does not inflate";
      take(output.data(), output.size() - stream.avail_out);
      ended = status == Z_STREAM_END;
    }
  }
  // The last input may leave output still inside zlib.
  while (!ended) {
    // With no input left, a pass either reaches the end, fills the whole buffer and goes round
    // again, or leaves room in it, which means the compressed data stopped early. Z_BUF_ERROR is
    // let through because Z_FINISH also gives it when the output is merely full.
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int status = inflate(&stream, Z_FINISH);
    if (status != Z_STREAM_END && status != Z_BUF_ERROR && status != Z_OK) return member.name + " does not inflate";
    take(output.data(), output.size() - stream.avail_out);
    ended = status == Z_STREAM_END;
    if (!ended && stream.avail_out != 0) return member.name + " is cut short";
  }
  // Comes before the XML verdict, so damaged data is reported as a checksum failure and not as the
  // odd XML it may produce.
  if (produced != member.size || checksum != member.checksum) return member.name + " fails its checksum";
  if (xml) {
    const std::string problem = xml->finish();
    if (!problem.empty()) return member.name + " is not well-formed XML (" + problem + ")";
  }
  return {};
}

// The members listed by the central directory, or what is wrong.
std::variant<std::vector<ZipMember>, std::string> central_directory(const ZipReader& zip) {
  // The end record is the last 22 bytes unless a comment follows it.
  const std::uint64_t tail_length = std::min<std::uint64_t>(zip.size(), 22 + 0xFFFF);
  // A zip comment is at most 65,535 bytes, so the end record must begin within the last 65,557
  // bytes.
  std::vector<unsigned char> tail(static_cast<std::size_t>(tail_length));
  if (tail_length < 22 || !zip.read_at(zip.size() - tail_length, tail.data(), tail.size())) {
    return std::string("not a zip file");
  }
  // Starts one past the last possible position because the loop steps down before it looks. A
  // 22-byte tail starts at 1 and tests only position 0. Going backwards finds the signature
  // nearest the end.
  std::size_t end = tail.size() - 22 + 1;
  do {
    --end;
  } while (end > 0 && little_endian(&tail[end], 4) != 0x06054b50);
  if (little_endian(&tail[end], 4) != 0x06054b50) return std::string("no central directory");
  const std::uint32_t entries = little_endian(&tail[end + 10], 2);
  const std::uint32_t directory_size = little_endian(&tail[end + 12], 4);
  const std::uint32_t directory_offset = little_endian(&tail[end + 16], 4);

  std::vector<unsigned char> directory(directory_size);
  if (!zip.read_at(directory_offset, directory.data(), directory.size())) {
    return std::string("central directory out of bounds");
  }
  std::vector<ZipMember> members;
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < entries; ++i) {
    if (at + 46 > directory.size() || little_endian(&directory[at], 4) != 0x02014b50) {
      return std::string("damaged central directory");
    }
    const unsigned char* entry = &directory[at];
    const std::size_t name_length = little_endian(entry + 28, 2);
    // An entry is 46 fixed bytes, then name, extra field and comment: a 19-byte name alone makes
    // 65. The bounds test that follows must precede the copying of the name.
    const std::size_t skip = 46 + name_length + little_endian(entry + 30, 2) + little_endian(entry + 32, 2);
    if (at + skip > directory.size()) return std::string("damaged central directory");
    members.push_back(ZipMember{std::string(reinterpret_cast<const char*>(entry + 46), name_length),
                                static_cast<std::uint16_t>(little_endian(entry + 10, 2)),
                                little_endian(entry + 16, 4), little_endian(entry + 20, 4),
                                little_endian(entry + 24, 4), little_endian(entry + 42, 4)});
    at += skip;
  }
  return members;
}

std::string zip_problem(int descriptor, std::uint64_t size, const std::string& sheet_member,
                        std::size_t expected_rows) {
  const ZipReader zip(descriptor, size);
  auto listed = central_directory(zip);
  if (const std::string* problem = std::get_if<std::string>(&listed)) return *problem;
  bool sheet_seen = false;
  for (const ZipMember& member : std::get<std::vector<ZipMember>>(listed)) {
    const bool is_sheet = member.name == sheet_member;
    // A fresh parser for each member, since an expat parser handles one document and the row count
    // must belong to the sheet alone.
    std::optional<XmlMember> xml;
    if (holds_xml(member.name)) xml.emplace();
    std::string problem = check_member(zip, member, xml ? &*xml : nullptr);
    if (!problem.empty()) return problem;
    if (is_sheet) {
      sheet_seen = true;
      // A sheet member whose name is not an XML one has no parser and counts as 0 rows, so it
      // passes only when none are expected.
      const std::size_t rows = xml ? xml->rows() : 0;
      if (rows != expected_rows) {
        return "the sheet holds " + std::to_string(rows) + " of " + std::to_string(expected_rows) + " rows";
      }
    }
  }
  return sheet_seen ? std::string() : "no " + sheet_member;
}

}  // namespace

// The texts returned leave out the path; write_workbook adds it to its message. The descriptor is
// closed only after zip_problem returns, as its reader still uses it.
std::string workbook_damage(const std::string& path, const std::string& sheet_member, std::size_t expected_rows) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return "cannot open it again";
  struct stat info {};
  std::string problem = ::fstat(descriptor, &info) != 0
                            ? "cannot read it back"
                            : zip_problem(descriptor, static_cast<std::uint64_t>(info.st_size), sheet_member,
                                          expected_rows);
  ::close(descriptor);
  return problem;
}

}  // namespace quorvel
