#pragma once

#include <string>
#include <utility>
#include <vector>

#include "logic/SoundDeviceScan.h"

// Maps the present devices to the drivers that serve them. The table holds the
// known converters, the virtual device, and rows a user adds in devices.ini
// ("device description = driver name", in any section, file order).
class DeviceDiscovery {
 public:
  static constexpr int kNameBytes = 32;  // size of each caller buffer

  DeviceDiscovery(std::string systemRoot, std::string devicesIni);

  // Driver names of the known devices present, once per matching device, in
  // enumeration order; at most maxCount are written, each cut to 31 bytes.
  int knownDevices(char** names, int maxCount) const;
  std::vector<std::pair<std::string, std::string>> table() const;

 private:
  SoundDeviceScan scan_;
  std::string devicesIni_;
};
