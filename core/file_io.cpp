#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvel {

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Failure system_failure(int error_number, const std::string& path) {
  return Failure{std::string(std::strerror(error_number)) + ": " + path};
}

Result<std::string> read_whole_file(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return system_failure(errno, path);

  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return system_failure(errno, path);
  // Opening a directory succeeds on POSIX; reading it would fail later, but it
  // is a file that cannot be opened as far as the user is concerned.
  if (S_ISDIR(info.st_mode)) return system_failure(EISDIR, path);

  // The size is a hint only: special files report 0, and a file may grow
  // while it is read. Reading straight into the string avoids a second copy
  // of a corpus file that may be hundreds of megabytes.
  std::string bytes;
  std::size_t filled = 0;
  bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2 + 4096);
    const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return system_failure(errno, path);
    }
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace quorvel
