// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/memory/PhysicalMemory.h"

#include <sys/sysinfo.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {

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

std::uint64_t availablePhysicalMemory() {
  std::ifstream file("/proc/meminfo");
  if (file) {
    std::stringstream text;
    text << file.rdbuf();
    if (const auto bytes = parseMemAvailable(text.str()); bytes != 0) return bytes;
  }
  // Older kernels: free plus buffers is the closest figure sysinfo has.
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return (static_cast<std::uint64_t>(info.freeram) + info.bufferram) * info.mem_unit;
}

}  // namespace platform
