// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// What a device watcher passes to handleMediaRemoval when a medium leaves a
// drive: event kMediaRemovalComplete with a volume record whose unitMask has
// bit n set for drive letter 'A' + n, and kMediaFlag in flags.
struct MediaRemovalBroadcast {
  static constexpr unsigned kMediaRemovalComplete = 0x8004;
  static constexpr std::uint32_t kVolume = 2;
  static constexpr std::uint16_t kMediaFlag = 1;

  std::uint32_t size = sizeof(MediaRemovalBroadcast);
  std::uint32_t deviceType = kVolume;
  std::uint32_t reserved = 0;
  std::uint32_t unitMask = 0;
  std::uint16_t flags = kMediaFlag;
};
