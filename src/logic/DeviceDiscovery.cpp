#include "logic/DeviceDiscovery.h"

#include <algorithm>
#include <cstring>

#include "platform/config/IniFile.h"

DeviceDiscovery::DeviceDiscovery(std::string systemRoot, std::string devicesIni)
    : scan_(std::move(systemRoot)), devicesIni_(std::move(devicesIni)) {}

std::vector<std::pair<std::string, std::string>> DeviceDiscovery::table() const {
  std::vector<std::pair<std::string, std::string>> rows = {
      {"Orvane USB Audio 2", "Orvane ASIO USB Driver 2"},
      {"KX70215 USB-DAC", "Zorvik ASIO USB Driver"},
      {SoundDeviceScan::kVirtualDeviceDescription, "Quelda Virtual Driver"},
  };
  if (const auto file = platform::IniFile::load(devicesIni_)) {
    for (const auto& section : file->sections()) {
      for (const auto& [description, driver] : section.entries()) rows.emplace_back(description, driver);
    }
  }
  return rows;
}

int DeviceDiscovery::knownDevices(char** names, int maxCount) const {
  const auto rows = table();
  int count = 0;
  for (const auto& description : scan_.descriptions()) {
    for (const auto& [known, driver] : rows) {
      if (description != known) continue;
      if (count < maxCount && names != nullptr && names[count] != nullptr) {
        const std::size_t n = std::min(driver.size(), static_cast<std::size_t>(kNameBytes - 1));
        std::memcpy(names[count], driver.data(), n);
        names[count][n] = '\0';
        ++count;
      }
      break;
    }
  }
  return count;
}
