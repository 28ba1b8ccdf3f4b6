// Whole-file reads with the system's own failure descriptions.
//
// The functions keep no state; they may run on any thread at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/base/failure.h"
#include "core/io/memory_budget.h"

namespace quorvel {

struct ReadLimits {
  // Files larger than this are refused before a byte is read.
  std::optional<std::uint64_t> max_bytes;
  // Asked between chunks; true ends the read with a failure.
  std::function<bool()> stop_requested;
  // Reads running at once reserve their size here, so that together they do
  // not count on the same available memory; when null, the read checks on
  // its own.
  MemoryReservations* reservations = nullptr;
};

// The whole content of the regular file at path, as long as it was when the
// file was opened: a file that grows meanwhile ends there, so a log being
// written cannot keep the read going for ever, and one that ends sooner is a
// failure, never a shorter text. A file whose size the system gives as 0 (a
// file under /proc) is read to its end. Never throws.
//
// The failure names the path and says what went wrong:
//   "No such file or directory: /x/a.txt" (what the system said),
//   "Is a directory: /x",
//   "Not a regular file: /x/fifo" (pipes, devices and sockets are refused
//     at once: they have no size, and a pipe may never end),
//   "File too large: /x/a.txt holds N bytes; at most M bytes can be read",
//   "File changed while it was read: /x/a.txt held N bytes when it was
//     opened and ended after M",
//   "Not enough memory to read /x/a.txt: it holds N bytes and about M are
//     available" (checked before reading, from what the system reports,
//     less what other reads of the same reservations hold),
//   "Reading stopped: /x/a.txt".
Result<std::string> read_whole_file(const std::string& path, const ReadLimits& limits = {});

// The description of a failed file operation on path: the system's own words
// for error_number, then the path ("Permission denied: /x/y.csv").
Failure system_failure(int error_number, const std::string& path);

}  // namespace quorvel
