#include "core/io/memory_budget.h"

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

std::optional<std::uint64_t> read_number(const std::string& path) {
  std::ifstream file(path);
  std::uint64_t value = 0;
  if (file >> value) return value;
  return std::nullopt;  // missing, or "max"
}

// The process's control group for memory, from /proc/self/cgroup: the path
// of the v1 "memory" line, else of the v2 line ("0::/path").
struct ControlGroup {
  bool version_1 = false;
  std::string path;
};

std::optional<ControlGroup> memory_control_group() {
  std::ifstream lines("/proc/self/cgroup");
  std::optional<ControlGroup> unified;
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (controllers == "memory") return ControlGroup{true, path};
    if (controllers.empty() && line.starts_with("0:")) unified = ControlGroup{false, path};
  }
  return unified;
}

// What is left under the process's control-group memory limit. The group's
// own directory is read where it is visible, else the mount's root (a
// container usually sees its own group there).
std::optional<std::uint64_t> control_group_available_bytes() {
  const std::optional<ControlGroup> group = memory_control_group();
  if (!group) return std::nullopt;
  const std::string mount = group->version_1 ? "/sys/fs/cgroup/memory" : "/sys/fs/cgroup";
  const char* const limit_file = group->version_1 ? "/memory.limit_in_bytes" : "/memory.max";
  const char* const usage_file = group->version_1 ? "/memory.usage_in_bytes" : "/memory.current";
  for (const std::string& directory : {mount + group->path, mount}) {
    const std::optional<std::uint64_t> limit = read_number(directory + limit_file);
    const std::optional<std::uint64_t> used = read_number(directory + usage_file);
    if (limit && used) return *limit > *used ? *limit - *used : 0;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> available_memory_bytes() {
  const std::optional<std::uint64_t> system = system_available_bytes();
  const std::optional<std::uint64_t> group = control_group_available_bytes();
  if (system && group) return std::min(*system, *group);
  return system ? system : group;
}

}  // namespace quorvel
