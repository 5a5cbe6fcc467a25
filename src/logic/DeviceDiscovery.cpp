// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/DeviceDiscovery.h"

#include <algorithm>
#include <cstring>

#include "logic/SoundDeviceScan.h"
#include "platform/audio/DriverRegistry.h"
#include "platform/audio/SoundCardScan.h"
#include "platform/config/IniFile.h"

DeviceDiscovery::DeviceDiscovery(std::string systemRoot, std::string devicesIni, std::vector<std::string> driverFiles)
    : systemRoot_(std::move(systemRoot)), devicesIni_(std::move(devicesIni)), driverFiles_(std::move(driverFiles)) {}

// The virtual device's row always comes first, and the devices.ini rows follow in section and file
// order, with duplicates kept; a file that cannot be loaded gives only that first row.
std::vector<std::pair<std::string, std::string>> DeviceDiscovery::table() const {
  std::vector<std::pair<std::string, std::string>> rows = {
      {SoundDeviceScan::kVirtualDeviceDescription, asio::DriverRegistry::kVirtualDriverName},
  };
  if (const auto file = platform::IniFile::loadCached(devicesIni_)) {
    for (const auto& section : file->sections()) {
      for (const auto& [description, driver] : section.entries()) rows.emplace_back(description, driver);
    }
  }
  return rows;
}

std::vector<std::string> DeviceDiscovery::knownDeviceNames() const {
  const auto registry = asio::DriverRegistry::fromFiles(driverFiles_, systemRoot_);
  const auto rows = table();
  std::vector<std::string> out;
  // A name keeps its first place and later repeats are dropped, so a driver both found for a card
  // and listed in a row appears once.
  const auto add = [&out](const std::string& name) {
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  };
  const auto addRows = [&](const std::string& description) {
    for (const auto& [known, driver] : rows) {
      if (known == description) add(driver);
    }
  };
  // For each card found under systemRoot, first come the present drivers with the same card
  // number, then the drivers devices.ini lists for the card's name; the virtual device's drivers
  // come after all cards.
  for (const auto& card : asio::scanSoundCards(systemRoot_)) {
    for (const auto& present : registry.presentCards()) {
      if (present.number == card.number) add(present.name);
    }
    addRows(card.name);
  }
  addRows(SoundDeviceScan::kVirtualDeviceDescription);
  return out;
}

int DeviceDiscovery::knownDevices(char** names, int maxCount) const {
  if (names == nullptr) return 0;
  int count = 0;
  for (const auto& name : knownDeviceNames()) {
    // Stops at maxCount or at the first null buffer, so the count returned is the number of
    // buffers filled.
    if (count >= maxCount || names[count] == nullptr) break;
    // A name is cut to kNameBytes - 1 bytes plus a terminator, so a 40-byte name keeps its first
    // 31 bytes.
    const std::size_t n = std::min(name.size(), static_cast<std::size_t>(kNameBytes - 1));
    std::memcpy(names[count], name.data(), n);
    names[count][n] = '\0';
    ++count;
  }
  return count;
}

std::string DeviceDiscovery::firstStartDevice() const {
  const auto registry = asio::DriverRegistry::fromFiles(driverFiles_, systemRoot_);
  std::string only;
  int usb = 0;
  // Cards that are not USB are ignored; with two USB cards usb reaches 2 and the result is empty.
  for (const auto& card : registry.presentCards()) {
    if (!card.usb) continue;
    only = card.name;
    ++usb;
  }
  return usb == 1 ? only : std::string();
}
