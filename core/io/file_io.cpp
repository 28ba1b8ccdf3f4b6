#include "core/io/file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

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

// Large enough that the stop check costs nothing, small enough that a stop
// is heard within a few milliseconds.
constexpr std::size_t kChunkBytes = std::size_t{16} << 20;

// Refuses what cannot be read as one regular file before any byte is read.
std::optional<Failure> refusal(const struct stat& info, const std::string& path, const ReadLimits& limits) {
  // Opening a directory succeeds on POSIX; reading it would fail later, but it
  // is a file that cannot be opened as far as the user is concerned.
  if (S_ISDIR(info.st_mode)) return system_failure(EISDIR, path);
  if (!S_ISREG(info.st_mode)) return Failure{"Not a regular file: " + path};
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (limits.max_bytes && size > *limits.max_bytes) {
    return Failure{"File too large: " + path + " holds " + std::to_string(size) + " bytes; at most " +
                   std::to_string(*limits.max_bytes) + " bytes can be read"};
  }
  return std::nullopt;
}

// Holds the file's size against what ledger leaves available until the
// reservation ends, or says why it cannot.
Result<MemoryReservations::Reservation> reserve_memory_for(std::uint64_t size, const std::string& path,
                                                           MemoryReservations& ledger) {
  std::optional<std::uint64_t> available;
  std::optional<MemoryReservations::Reservation> reservation = ledger.try_reserve(size, available);
  if (!reservation) {
    return Failure{"Not enough memory to read " + path + ": it holds " + std::to_string(size) +
                   " bytes and about " + std::to_string(available.value_or(0)) + " are available"};
  }
  return std::move(*reservation);
}

// A big buffer costs one page fault per 4 KiB when it is first written, and
// on a corpus of many megabytes those faults cost more processor time than
// reading the file. Huge pages cut them 512-fold where the system grants
// them (it may not; the buffer works the same either way). Must come before
// the first write to the buffer's pages.
void ask_for_huge_pages(std::string& buffer) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t end = begin + buffer.capacity();
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  if (end < first + kHugePage) return;
  ::madvise(reinterpret_cast<void*>(first), (end - first) & ~(kHugePage - 1), MADV_HUGEPAGE);
}

// A file whose size the system gives as 0 may still hold bytes: the files
// under /proc and /sys are made as they are read. Read to its end, in chunks,
// holding memory for what the buffer has grown to.
Result<std::string> read_unsized_file(int descriptor, const std::string& path, const ReadLimits& limits,
                                      MemoryReservations& ledger) {
  constexpr std::size_t kFirstChunk = 64 * 1024;
  std::string bytes;
  std::optional<MemoryReservations::Reservation> held;
  for (;;) {
    if (limits.stop_requested && limits.stop_requested()) return Failure{"Reading stopped: " + path};
    if (bytes.size() == bytes.capacity() || bytes.capacity() < kFirstChunk) {
      const std::size_t wanted = std::max(kFirstChunk, bytes.capacity() * 2);
      Result<MemoryReservations::Reservation> more = reserve_memory_for(wanted, path, ledger);
      if (!more) return Failure{more.failure()};
      held.reset();
      held.emplace(std::move(more.value()));
      bytes.reserve(wanted);
    }
    const std::size_t filled = bytes.size();
    bytes.resize(bytes.capacity());
    const ssize_t got = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      bytes.resize(filled);
      if (errno == EINTR) continue;
      return system_failure(errno, path);
    }
    bytes.resize(filled + static_cast<std::size_t>(got));
    if (got == 0) return bytes;
    if (limits.max_bytes && bytes.size() > *limits.max_bytes) {
      return Failure{"File too large: " + path + " holds more than " + std::to_string(*limits.max_bytes) +
                     " bytes, which is as much as can be read"};
    }
  }
}

Result<std::string> read_regular_file(const std::string& path, const ReadLimits& limits) {
  // Looking first means a pipe or a device is never even opened (opening a
  // device can have effects of its own).
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return system_failure(errno, path);
  if (auto refused = refusal(info, path, limits)) return *refused;

  // Non-blocking, in case the path became a pipe since: opening a pipe for
  // reading would otherwise wait for a writer for ever.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return system_failure(errno, path);
  if (::fstat(file.get(), &info) != 0) return system_failure(errno, path);
  if (auto refused = refusal(info, path, limits)) return *refused;
  MemoryReservations own_ledger;  // for a read that checks on its own; outlives the reservation
  MemoryReservations& ledger = limits.reservations ? *limits.reservations : own_ledger;
  if (info.st_size == 0) return read_unsized_file(file.get(), path, limits, ledger);
  Result<MemoryReservations::Reservation> reservation =
      reserve_memory_for(static_cast<std::uint64_t>(info.st_size), path, ledger);
  if (!reservation) return Failure{reservation.failure()};

  // Reading straight into the string avoids a second copy of a corpus file
  // that may be hundreds of megabytes.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  ask_for_huge_pages(bytes);
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    if (limits.stop_requested && limits.stop_requested()) return Failure{"Reading stopped: " + path};
    const std::size_t wanted = std::min(kChunkBytes, bytes.size() - filled);
    const ssize_t got = ::read(file.get(), bytes.data() + filled, wanted);
    if (got == 0) {
      // Cut short while it was read (a copy or an editor rewriting it): what
      // was read is neither the old file nor the new one, and counting it
      // would give figures for a text that never existed.
      return Failure{"File changed while it was read: " + path + " held " + std::to_string(bytes.size()) +
                     " bytes when it was opened and ended after " + std::to_string(filled)};
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      return system_failure(errno, path);
    }
    filled += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace

Failure system_failure(int error_number, const std::string& path) {
  return Failure{std::string(std::strerror(error_number)) + ": " + path};
}

Result<std::string> read_whole_file(const std::string& path, const ReadLimits& limits) {
  try {
    return read_regular_file(path, limits);
  } catch (const std::bad_alloc&) {
    return Failure{"Not enough memory to read " + path};
  } catch (const std::exception& error) {
    return Failure{"Reading " + path + " failed: " + error.what()};
  }
}

}  // namespace quorvel
