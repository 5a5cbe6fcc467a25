// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <utility>
#include <vector>

// The output devices present, by the names of the drivers that serve them:
// every ALSA card that plays (under its found name, or the name of the
// drivers.ini section that claims it), then the virtual device; and the rows
// a user adds in devices.ini ("device description = driver name", in any
// section, file order) for the devices they describe.
class DeviceDiscovery {
 public:
  static constexpr int kNameBytes = 32;  // size of each caller buffer

  // systemRoot holds proc/ and sys/; driverFiles are the drivers.ini files the
  // engine reads, in its order.
  DeviceDiscovery(std::string systemRoot, std::string devicesIni, std::vector<std::string> driverFiles);

  // Each name once, in enumeration order.
  std::vector<std::string> knownDeviceNames() const;
  // knownDeviceNames() into caller buffers: at most maxCount, each cut to 31 bytes.
  int knownDevices(char** names, int maxCount) const;
  // The device a first start plays on: the one USB converter present, or
  // nothing when there is none or more than one.
  std::string firstStartDevice() const;
  // The devices.ini rows after the virtual device's own.
  std::vector<std::pair<std::string, std::string>> table() const;

 private:
  std::string systemRoot_;
  std::string devicesIni_;
  std::vector<std::string> driverFiles_;
};
