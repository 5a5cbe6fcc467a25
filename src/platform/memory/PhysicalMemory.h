// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Physical memory the system can still give without swapping (MemAvailable);
// 0 when it cannot be read.
std::uint64_t availablePhysicalMemory();

// Parses the MemAvailable line of a /proc/meminfo text; 0 when absent.
std::uint64_t parseMemAvailable(const std::string& meminfo);

}  // namespace platform
