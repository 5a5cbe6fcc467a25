// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Memory this process can still take without swapping or being killed: the
// system's MemAvailable, lowered to what the memory limit of the process's
// cgroup (v2 or v1, this one or any above it) leaves. 0 when nothing can be read.
std::uint64_t availablePhysicalMemory();
// The same read under other roots (tests: fake trees) in place of /proc and /sys.
std::uint64_t availablePhysicalMemory(const std::string& procRoot, const std::string& sysRoot);

// Parses the MemAvailable line of a /proc/meminfo text; 0 when absent.
std::uint64_t parseMemAvailable(const std::string& meminfo);

}  // namespace platform
