/*
 * Estimates how many bytes of memory the process may still take, as the smaller of the kernel's
 * figure for the machine and the room left under a control-group limit; either source may be
 * unavailable, and the result is empty only when both are.
 */
#include "core/memory_budget.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace quorvel {

namespace {

// "MemAvailable:  123456 kB" in /proc/meminfo.
std::optional<std::uint64_t> system_available_bytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kibibytes = 0;
  std::string unit;
  while (meminfo >> key >> kibibytes >> unit) {
    if (key == "MemAvailable:") return kibibytes * 1024;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> read_number(const char* path) {
  std::ifstream file(path);
  std::uint64_t value = 0;
  if (file >> value) return value;
  return std::nullopt;  // missing, or "max"
}

// What is left under a control-group (v2) memory limit.
std::optional<std::uint64_t> control_group_available_bytes() {
  const std::optional<std::uint64_t> limit = read_number("/sys/fs/cgroup/memory.max");
  const std::optional<std::uint64_t> used = read_number("/sys/fs/cgroup/memory.current");
  if (!limit || !used) return std::nullopt;
  // Usage above the limit would wrap the unsigned difference to a huge number, so it counts as 0
  // left.
  return *limit > *used ? *limit - *used : 0;
}

}  // namespace

std::optional<std::uint64_t> available_memory_bytes() {
  const std::optional<std::uint64_t> system = system_available_bytes();
  const std::optional<std::uint64_t> group = control_group_available_bytes();
  if (system && group) return std::min(*system, *group);
  return system ? system : group;
}

}  // namespace quorvel
