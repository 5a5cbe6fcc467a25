// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace cdrom {

// A CD-DA sector: 588 stereo frames of 16-bit samples, 1/75 s.
inline constexpr int kSectorBytes = 2352;
inline constexpr int kSectorsPerSecond = 75;
// MSF addresses count the 2-second lead-in; LBA 0 is MSF 00:02:00.
inline constexpr int kLeadInSectors = 150;

constexpr int msfToLba(int m, int s, int f) { return m * 4500 + s * 75 + f - kLeadInSectors; }

struct Msf {
  std::uint8_t m = 0, s = 0, f = 0;
};

constexpr Msf lbaToMsf(int lba) {
  const int n = lba + kLeadInSectors;
  return Msf{static_cast<std::uint8_t>(n / 4500), static_cast<std::uint8_t>(n / 75 % 60),
             static_cast<std::uint8_t>(n % 75)};
}

}  // namespace cdrom
