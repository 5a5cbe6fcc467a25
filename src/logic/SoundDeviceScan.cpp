// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/SoundDeviceScan.h"

#include "platform/audio/SoundCardScan.h"

SoundDeviceScan::SoundDeviceScan(std::string root) : root_(std::move(root)) {}

std::vector<std::string> SoundDeviceScan::descriptions() const {
  std::vector<std::string> out;
  // Each card is listed by its name, in scan order. The virtual device is added last even when no
  // card is found, so the list is never empty.
  for (const auto& card : asio::scanSoundCards(root_)) out.push_back(card.name);
  out.emplace_back(kVirtualDeviceDescription);
  return out;
}
