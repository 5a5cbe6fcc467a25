// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// The sound devices present on this machine, by description, in enumeration
// order: the ALSA cards in card order (a USB card by its USB product string,
// any other by the card's name), then the software device "Quelda Virtual
// Audio", which is always there. procfs and sysfs are read under `root`, so
// tests can give a tree of their own.
class SoundDeviceScan {
 public:
  static constexpr const char* kVirtualDeviceDescription = "Quelda Virtual Audio";

  explicit SoundDeviceScan(std::string root = "/");
  std::vector<std::string> descriptions() const;

 private:
  std::string root_;
};
