// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/memory/PhysicalMemory.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "platform/file/File.h"

namespace platform {
namespace {

// The first number of a cgroup file; nothing for "max" or anything unreadable.
std::optional<std::uint64_t> readNumber(const std::string& path) {
  const auto text = readRegularFile(path);
  if (!text) return std::nullopt;
  std::uint64_t value = 0;
  const char* begin = text->data();
  const char* end = begin + text->size();
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr == begin) return std::nullopt;
  return value;
}

// What the limits on a cgroup and every cgroup above it leave, from a folder
// of the hierarchy's mount down the path. A folder missing from the mount
// (a container sees the host's path) is skipped; the mount's root is looked
// at last, which inside a container is the container's own cgroup.
std::uint64_t headroom(const std::string& mount, std::string path, const char* limitFile, const char* usageFile) {
  std::uint64_t left = UINT64_MAX;
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::string folder = mount + (path == "/" ? std::string() : path) + "/";
    const auto limit = readNumber(folder + limitFile);
    const auto usage = readNumber(folder + usageFile);
    if (limit && usage) left = std::min(left, *limit > *usage ? *limit - *usage : 0);
    if (path.empty() || path == "/") break;
    const auto slash = path.rfind('/');
    path = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
  }
  return left;
}

// The memory the process's cgroups leave; UINT64_MAX when none limits it.
std::uint64_t cgroupHeadroom(const std::string& procRoot, const std::string& sysRoot) {
  const auto lines = readRegularFile(procRoot + "/self/cgroup");
  if (!lines) return UINT64_MAX;
  std::uint64_t left = UINT64_MAX;
  std::istringstream in(*lines);
  std::string line;
  while (std::getline(in, line)) {
    // hierarchy-id:controllers:path; the path may itself hold colons.
    const auto first = line.find(':');
    const auto second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string id = line.substr(0, first);
    const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
    const std::string path = line.substr(second + 1);
    if (id == "0" && controllers == ",,") {
      left = std::min(left, headroom(sysRoot + "/fs/cgroup", path, "memory.max", "memory.current"));
    } else if (controllers.find(",memory,") != std::string::npos) {
      left = std::min(left,
                      headroom(sysRoot + "/fs/cgroup/memory", path, "memory.limit_in_bytes", "memory.usage_in_bytes"));
    }
  }
  return left;
}

}  // namespace

std::uint64_t parseMemAvailable(const std::string& meminfo) {
  std::istringstream in(meminfo);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    const char* p = line.c_str() + 13;
    char* end = nullptr;
    const unsigned long long kib = std::strtoull(p, &end, 10);
    if (end == p) return 0;
    return static_cast<std::uint64_t>(kib) * 1024u;
  }
  return 0;
}

std::uint64_t availablePhysicalMemory() { return availablePhysicalMemory("/proc", "/sys"); }

std::uint64_t availablePhysicalMemory(const std::string& procRoot, const std::string& sysRoot) {
  std::uint64_t system = 0;
  if (const auto text = readRegularFile(procRoot + "/meminfo")) system = parseMemAvailable(*text);
  if (system == 0) {
    // Older kernels: free plus buffers is the closest figure sysinfo has.
    struct sysinfo info {};
    if (sysinfo(&info) == 0) system = (static_cast<std::uint64_t>(info.freeram) + info.bufferram) * info.mem_unit;
  }
  const std::uint64_t cgroup = cgroupHeadroom(procRoot, sysRoot);
  if (system == 0) return cgroup == UINT64_MAX ? 0 : cgroup;
  return std::min(system, cgroup);
}

}  // namespace platform
