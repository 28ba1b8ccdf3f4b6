#include "core/io/memory_budget.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <vector>

namespace quorvel {

namespace {

std::optional<std::uint64_t> parse_number(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end == text.data()) return std::nullopt;  // "max", or nothing there
  return value;
}

// The number after key on the line that starts with key and a separator, as
// in "MemAvailable:  123 kB" and "inactive_file 4096".
std::optional<std::uint64_t> keyed_number(std::string_view text, std::string_view key) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(begin, end - begin);
    if (line.starts_with(key) && line.size() > key.size() &&
        (line[key.size()] == ' ' || line[key.size()] == '\t')) {
      return parse_number(line.substr(key.size()));
    }
    begin = end + 1;
  }
  return std::nullopt;
}

struct ControlGroup {
  bool version_1 = false;
  std::string path;  // from the hierarchy's root, "/" for the root itself
};

// The process's memory control group from /proc/self/cgroup: the v1 line
// whose controllers include "memory", else the v2 line ("0::/path").
std::optional<ControlGroup> memory_control_group(std::string_view lines) {
  std::optional<ControlGroup> unified;
  std::size_t begin = 0;
  while (begin < lines.size()) {
    std::size_t end = lines.find('\n', begin);
    if (end == std::string_view::npos) end = lines.size();
    const std::string_view line = lines.substr(begin, end - begin);
    begin = end + 1;
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    if (controllers.empty() && line.starts_with("0:")) unified = ControlGroup{false, path};
    std::size_t at = 0;
    while (at <= controllers.size()) {
      std::size_t comma = controllers.find(',', at);
      if (comma == std::string_view::npos) comma = controllers.size();
      if (controllers.substr(at, comma - at) == "memory") return ControlGroup{true, path};
      at = comma + 1;
    }
  }
  return unified;
}

// The group's folder and every folder above it up to the hierarchy's mount.
// A limit anywhere above the process binds it, and a container that cannot
// see its own group's path usually finds the group's files at the mount.
std::vector<std::string> folders_up_from(const std::string& mount, const std::string& path) {
  std::vector<std::string> folders;
  std::string relative = path;
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  while (!relative.empty()) {
    folders.push_back(mount + relative);
    relative.erase(std::min(relative.size(), relative.find_last_of('/')));
  }
  folders.push_back(mount);
  return folders;
}

// The names under which a statistics file gives the file cache, active and
// inactive, and the part of it that is dirty or being written back.
struct FileCacheKeys {
  std::string_view active;
  std::string_view inactive;
  std::string_view dirty;
  std::string_view writeback;
};
constexpr FileCacheKeys kMeminfoCacheKeys{"Active(file):", "Inactive(file):", "Dirty:", "Writeback:"};
constexpr FileCacheKeys kVersion2CacheKeys{"active_file", "inactive_file", "file_dirty", "file_writeback"};
// v1's "total_" figures cover the groups below as its usage does.
constexpr FileCacheKeys kVersion1CacheKeys{"total_active_file", "total_inactive_file", "total_dirty",
                                           "total_writeback"};

// File cache the kernel gives back when a program asks for memory: all of
// it, active or inactive (a file read twice moves to the active list but is
// no less reclaimable), except what must be written first. unit: bytes per
// unit of the figures (1024 for /proc/meminfo's kB).
std::uint64_t clean_file_cache(std::string_view stat, const FileCacheKeys& keys, std::uint64_t unit) {
  const std::uint64_t cache = keyed_number(stat, keys.active).value_or(0) + keyed_number(stat, keys.inactive).value_or(0);
  const std::uint64_t unwritten = keyed_number(stat, keys.dirty).value_or(0) + keyed_number(stat, keys.writeback).value_or(0);
  return (cache > unwritten ? cache - unwritten : 0) * unit;
}

// Dirty file cache and cache under writeback: counted in the kernel's
// MemAvailable, though it cannot be given back until it is written.
std::uint64_t unwritten_file_cache(std::string_view meminfo) {
  return (keyed_number(meminfo, kMeminfoCacheKeys.dirty).value_or(0) +
          keyed_number(meminfo, kMeminfoCacheKeys.writeback).value_or(0)) *
         1024;
}

// The system's figure: the kernel's MemAvailable (free memory and the
// reclaimable caches, active and inactive) less what is unwritten; on a
// kernel too old to give it, free memory and the clean file cache.
std::optional<std::uint64_t> system_available_bytes(std::string_view meminfo) {
  if (const std::optional<std::uint64_t> kibibytes = keyed_number(meminfo, "MemAvailable:")) {
    const std::uint64_t available = *kibibytes * 1024;
    const std::uint64_t unwritten = unwritten_file_cache(meminfo);
    return available > unwritten ? available - unwritten : 0;
  }
  const std::optional<std::uint64_t> free_kibibytes = keyed_number(meminfo, "MemFree:");
  if (!free_kibibytes) return std::nullopt;
  return *free_kibibytes * 1024 + clean_file_cache(meminfo, kMeminfoCacheKeys, 1024);
}

// What is left under the tightest limit above the process.
std::optional<std::uint64_t> control_group_available_bytes(const SystemFileReader& read_file) {
  const std::optional<std::string> membership = read_file("/proc/self/cgroup");
  if (!membership) return std::nullopt;
  const std::optional<ControlGroup> group = memory_control_group(*membership);
  if (!group) return std::nullopt;
  const std::string mount = group->version_1 ? "/sys/fs/cgroup/memory" : "/sys/fs/cgroup";
  const char* const limit_file = group->version_1 ? "/memory.limit_in_bytes" : "/memory.max";
  const char* const usage_file = group->version_1 ? "/memory.usage_in_bytes" : "/memory.current";
  const FileCacheKeys& cache_keys = group->version_1 ? kVersion1CacheKeys : kVersion2CacheKeys;

  std::optional<std::uint64_t> tightest;
  for (const std::string& folder : folders_up_from(mount, group->path)) {
    const std::optional<std::string> limit_text = read_file(folder + limit_file);
    const std::optional<std::string> usage_text = read_file(folder + usage_file);
    if (!limit_text || !usage_text) continue;
    const std::optional<std::uint64_t> limit = parse_number(*limit_text);
    const std::optional<std::uint64_t> usage = parse_number(*usage_text);
    if (!limit || !usage) continue;  // "max": no limit here
    const std::optional<std::string> stat = read_file(folder + "/memory.stat");
    const std::uint64_t reclaimable = stat ? clean_file_cache(*stat, cache_keys, 1) : 0;
    const std::uint64_t used = *usage > reclaimable ? *usage - reclaimable : 0;
    const std::uint64_t left = *limit > used ? *limit - used : 0;
    tightest = tightest ? std::min(*tightest, left) : left;
  }
  return tightest;
}

// The files are small and read often, so plain system calls rather than a
// stream, which costs several times as much to set up.
std::optional<std::string> read_system_file(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  std::string text;
  char chunk[4096];
  ssize_t got = 0;
  while ((got = ::read(descriptor, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) text.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(descriptor);
  if (got < 0) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::uint64_t> available_memory_bytes(const SystemFileReader& read_file) {
  std::optional<std::uint64_t> system;
  if (const std::optional<std::string> meminfo = read_file("/proc/meminfo")) system = system_available_bytes(*meminfo);
  const std::optional<std::uint64_t> group = control_group_available_bytes(read_file);
  if (system && group) return std::min(*system, *group);
  return system ? system : group;
}

std::optional<std::uint64_t> available_memory_bytes() { return available_memory_bytes(read_system_file); }

MemoryReservations::Reservation::~Reservation() {
  if (!ledger_) return;
  std::lock_guard lock(ledger_->mutex_);
  ledger_->reserved_ -= bytes_;
}

MemoryReservations::MemoryReservations(std::function<std::optional<std::uint64_t>()> available)
    : available_(available ? std::move(available) : [] { return available_memory_bytes(); }) {}

void MemoryReservations::refresh(Clock::time_point now) {
  const std::optional<std::uint64_t> available = available_();
  left_ = available ? std::optional<std::uint64_t>(*available - std::min(*available, reserved_)) : std::nullopt;
  read_at_ = now;
}

std::optional<std::uint64_t> MemoryReservations::unreserved() {
  std::lock_guard lock(mutex_);
  refresh(Clock::now());
  return left_;
}

std::optional<MemoryReservations::Reservation> MemoryReservations::try_reserve(std::uint64_t bytes,
                                                                             std::optional<std::uint64_t>& left) {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  // A request that does not fit is judged on a fresh reading, never on an old one.
  if (!read_at_ || now - *read_at_ >= kRefresh || (left_ && bytes > *left_)) refresh(now);
  left = left_;
  if (left_ && bytes > *left_) return std::nullopt;
  reserved_ += bytes;
  if (left_) *left_ -= bytes;
  return Reservation(this, bytes);
}

}  // namespace quorvel
