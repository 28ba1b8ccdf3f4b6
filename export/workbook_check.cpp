#include "export/workbook_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <variant>
#include <vector>

namespace quorvel {

namespace {

std::uint32_t little_endian(const unsigned char* bytes, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

class ZipReader {
 public:
  explicit ZipReader(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}

  bool read_at(std::uint64_t offset, unsigned char* out, std::size_t length) const {
    if (offset > size_ || length > size_ - offset) return false;
    while (length > 0) {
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

// Counts a marker in a stream of chunks, including across their borders.
class MarkerCounter {
 public:
  explicit MarkerCounter(std::string marker) : marker_(std::move(marker)) {}
  void feed(const unsigned char* bytes, std::size_t length) {
    window_.append(reinterpret_cast<const char*>(bytes), length);
    for (std::size_t at = window_.find(marker_); at != std::string::npos; at = window_.find(marker_, at + 1)) {
      ++count_;
    }
    // Keep less than one marker, so nothing is counted twice.
    window_.erase(0, window_.size() - std::min(window_.size(), marker_.size() - 1));
  }
  std::size_t count() const { return count_; }

 private:
  std::string marker_;
  std::string window_;
  std::size_t count_ = 0;
};

struct ZipMember {
  std::string name;
  std::uint16_t method;
  std::uint32_t checksum;
  std::uint32_t compressed_size;
  std::uint32_t size;
  std::uint32_t local_header;
};

// Inflates one member, checking its size and checksum; every byte goes to
// counter when there is one. Returns what is wrong, or an empty text.
std::string check_member(const ZipReader& zip, const ZipMember& member, MarkerCounter* counter) {
  std::array<unsigned char, 30> local{};
  if (!zip.read_at(member.local_header, local.data(), local.size()) ||
      little_endian(local.data(), 4) != 0x04034b50) {
    return "no local header for " + member.name;
  }
  std::uint64_t offset = member.local_header + 30ULL + little_endian(&local[26], 2) + little_endian(&local[28], 2);
  if (member.method != 0 && member.method != Z_DEFLATED) return "unknown compression of " + member.name;

  z_stream stream{};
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
  const auto take = [&](const unsigned char* bytes, std::size_t length) {
    checksum = crc32(checksum, bytes, static_cast<uInt>(length));
    produced += length;
    if (counter) counter->feed(bytes, length);
  };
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
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int status = inflate(&stream, Z_FINISH);
    if (status != Z_STREAM_END && status != Z_BUF_ERROR && status != Z_OK) return member.name + " does not inflate";
    take(output.data(), output.size() - stream.avail_out);
    ended = status == Z_STREAM_END;
    if (!ended && stream.avail_out != 0) return member.name + " is cut short";
  }
  if (produced != member.size || checksum != member.checksum) return member.name + " fails its checksum";
  return {};
}

// The members listed by the central directory, or what is wrong.
std::variant<std::vector<ZipMember>, std::string> central_directory(const ZipReader& zip) {
  // The end record is the last 22 bytes unless a comment follows it.
  const std::uint64_t tail_length = std::min<std::uint64_t>(zip.size(), 22 + 0xFFFF);
  std::vector<unsigned char> tail(static_cast<std::size_t>(tail_length));
  if (tail_length < 22 || !zip.read_at(zip.size() - tail_length, tail.data(), tail.size())) {
    return std::string("not a zip file");
  }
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
    MarkerCounter rows("<row ");
    std::string problem = check_member(zip, member, is_sheet ? &rows : nullptr);
    if (!problem.empty()) return problem;
    if (is_sheet) {
      sheet_seen = true;
      if (rows.count() != expected_rows) {
        return "the sheet holds " + std::to_string(rows.count()) + " of " + std::to_string(expected_rows) + " rows";
      }
    }
  }
  return sheet_seen ? std::string() : "no " + sheet_member;
}

}  // namespace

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
