// How much memory the process may still take before the system refuses it or
// ends the process: the smaller of the system's available memory and what is
// left under every control-group limit (v1 or v2) above the process. Clean
// file cache, active and inactive, counts as available in both figures (what
// is dirty or under writeback does not): reading a corpus fills that cache,
// a file read twice moves to the active list, and counting either as used
// would fail searches that fit with room to spare.
//
// Thread safety: the free functions keep no state and may run on any thread;
// a MemoryReservations may be shared by any number of threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quorvel {

// The text of a system file (/proc/meminfo, a control group's memory.max),
// or nothing when it cannot be read.
using SystemFileReader = std::function<std::optional<std::string>(const std::string& path)>;

// Bytes still available as read_file shows the system's files, or nothing
// when the system does not say. All the figuring, none of the reading.
std::optional<std::uint64_t> available_memory_bytes(const SystemFileReader& read_file);

// The same from the system's own files.
std::optional<std::uint64_t> available_memory_bytes();

// A ledger of memory promised to work that has not taken it yet (files being
// read, say), so that work starting at the same moment does not each count the
// same available bytes for itself. Reading the system's figure costs a dozen
// file reads, too much for every small file of a large corpus, so the ledger
// reads it again only after kRefresh or when a request does not fit; between
// readings every grant comes off what is left, and a release gives nothing
// back until the next reading shows what the work really took. Must outlive
// its reservations.
class MemoryReservations {
 public:
  static constexpr std::chrono::milliseconds kRefresh{20};

  // Bytes held until the reservation ends; move-only.
  class Reservation {
   public:
    Reservation(Reservation&& other) noexcept
        : ledger_(std::exchange(other.ledger_, nullptr)), bytes_(other.bytes_) {}
    Reservation& operator=(Reservation&&) = delete;
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    ~Reservation();

   private:
    friend class MemoryReservations;
    Reservation(MemoryReservations* ledger, std::uint64_t bytes) : ledger_(ledger), bytes_(bytes) {}
    MemoryReservations* ledger_;
    std::uint64_t bytes_;
  };

  // available gives the current figure; the system's by default.
  explicit MemoryReservations(std::function<std::optional<std::uint64_t>()> available = {});

  // What is available now less what is reserved, or nothing when the system
  // does not say.
  std::optional<std::uint64_t> unreserved();

  // Reserves bytes if they fit in what is unreserved (always, when the system
  // does not say); otherwise nothing, and left tells how much was.
  std::optional<Reservation> try_reserve(std::uint64_t bytes, std::optional<std::uint64_t>& left);

 private:
  using Clock = std::chrono::steady_clock;

  // Under the mutex.
  void refresh(Clock::time_point now);

  std::function<std::optional<std::uint64_t>()> available_;
  std::mutex mutex_;
  std::uint64_t reserved_ = 0;           // held by reservations not yet ended
  std::optional<std::uint64_t> left_;    // grantable until the next reading
  std::optional<Clock::time_point> read_at_;  // of the last reading
};

}  // namespace quorvel
