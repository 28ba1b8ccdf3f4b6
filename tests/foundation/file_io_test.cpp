/*
 * Exercises reading a whole file into a string, or getting a failure whose message names the path
 * and the reason. The tests make real files in a temporary directory and also read from /dev and
 * /proc. The reader's options are a size cap and a stop check, and the tests use that check both
 * to end a read and to alter the file during it.
 */
#include "core/io/file_io.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/foundation/temp_dir.h"

namespace quorvel {
namespace {

using testing::TempDir;

// Twice the reader's chunk, so that the stop check runs between chunks.
constexpr std::size_t kTwoChunks = std::size_t{32} << 20;

// Each of these could hang a plain read: opening a FIFO for reading waits for a writer, and the
// two devices never come to an end.
TEST(ReadWholeFile, RefusesWhatIsNotARegularFileAtOnce) {
  TempDir dir;
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_path = (dir.path() / "socket").string();
  const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed and the copy leaves out the last byte, so the path stays terminated. A
  // path longer than the field would be cut.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  // Binding is what creates the socket's entry in the directory.
  ASSERT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  for (const std::string& path : {fifo, socket_path, std::string("/dev/zero"), std::string("/dev/urandom")}) {
    const Result<std::string> read = read_whole_file(path);
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(read.failure(), "Not a regular file: " + path);
  }
  ::close(socket_fd);
}

// The cap is inclusive: 10 bytes pass under a cap of 10 and fail under 9.
TEST(ReadWholeFile, RefusesAFileOverTheCapBeforeReadingIt) {
  TempDir dir;
  const std::string path = dir.write("ten.txt", "0123456789");
  EXPECT_EQ(read_whole_file(path, {10, {}}).value(), "0123456789");
  const Result<std::string> over = read_whole_file(path, {9, {}});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.failure(), "File too large: " + path + " holds 10 bytes; at most 9 bytes can be read");
}

// The stop check doubles as the moment to change the file under the reader.
TEST(ReadWholeFile, ReadsNoMoreThanTheSizeAtOpening) {
  TempDir dir;
  const std::string path = dir.write("growing.txt", "");
  // Growing an empty file this way fills it with zero bytes, so any 'y' in the result must come
  // from what is appended later.
  std::filesystem::resize_file(path, kTwoChunks);
  int checks = 0;
  const Result<std::string> read = read_whole_file(path, {std::nullopt, [&] {
                                                            // The temporary stream closes within the statement,
                                                            // so the added 1 MiB is in the file before the
                                                            // reader goes on.
                                                            std::ofstream(path, std::ios::app) << std::string(1 << 20, 'y');
                                                            ++checks;
                                                            return false;
                                                          }});
  ASSERT_TRUE(read) << read.failure();
  EXPECT_EQ(read.value().size(), kTwoChunks);
  EXPECT_EQ(read.value().find('y'), std::string::npos);
  // Without these calls the file would not have grown during the read, and the two checks above
  // would prove nothing.
  EXPECT_GE(checks, 2);
}

TEST(ReadWholeFile, AFileThatShrinksWhileReadIsAFailureNotAShortText) {
  TempDir dir;
  const std::string path = dir.write("shrinking.txt", "");
  std::filesystem::resize_file(path, kTwoChunks);
  const Result<std::string> read = read_whole_file(path, {std::nullopt, [&] {
                                                            // The first call cuts the file to 5 bytes and later
                                                            // calls leave it so; returning false lets the read
                                                            // run on into the early end.
                                                            std::filesystem::resize_file(path, 5);
                                                            return false;
                                                          }});
  ASSERT_FALSE(read);
  EXPECT_EQ(read.failure(), "File changed while it was read: " + path + " held " + std::to_string(kTwoChunks) +
                                " bytes when it was opened and ended after 5");
}

// A size of 0 cannot be used as the limit here, or the result would be empty; the reader has to go
// on until the file yields no more.
TEST(ReadWholeFile, ReadsAFileOfSizeZeroThatYieldsBytesToItsEnd) {
  // The system gives /proc's files as empty; this one changes with every
  // process, but always names the program and a line per mapping.
  const Result<std::string> maps = read_whole_file("/proc/self/maps");
  ASSERT_TRUE(maps) << maps.failure();
  // This is part of the path of the running program, so the test depends on the executable's name.
  EXPECT_NE(maps.value().find("foundation_tests"), std::string::npos);
  EXPECT_GT(std::count(maps.value().begin(), maps.value().end(), '\n'), 10);
  // Beyond the cap it is refused, as a file that says its size is.
  const Result<std::string> capped = read_whole_file("/proc/self/maps", {100, {}});
  ASSERT_FALSE(capped);
  // The total is unknown when the cap is passed, so the message says "more than 100" where a file
  // with a known size gets its exact figure.
  EXPECT_EQ(capped.failure(),
            "File too large: /proc/self/maps holds more than 100 bytes, which is as much as can be read");
  // A truly empty file stays empty.
  TempDir dir;
  // It reports size 0 just as the /proc file does, but has nothing to yield, and that is a
  // success.
  EXPECT_EQ(read_whole_file(dir.write("empty.txt", "")).value(), "");
}

TEST(ReadWholeFile, StopsBetweenChunksWhenAsked) {
  TempDir dir;
  const std::string path = dir.write("big.txt", "");
  std::filesystem::resize_file(path, kTwoChunks);
  int checks = 0;
  // The first call lets the read go on and the second ends it. The count of exactly 2 below shows
  // that the check is not asked again once it has said stop.
  const Result<std::string> read = read_whole_file(path, {std::nullopt, [&] { return ++checks == 2; }});
  ASSERT_FALSE(read);
  EXPECT_EQ(read.failure(), "Reading stopped: " + path);
  EXPECT_EQ(checks, 2);
}

}  // namespace
}  // namespace quorvel
