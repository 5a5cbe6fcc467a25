// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/DriverRegistry.h"
#include "platform/audio/alsa/AlsaDriverFactory.h"
#include "platform/audio/virtual/VirtualDriver.h"

// Making drivers lives apart from the list so the player logic can read the
// list without linking the drivers.
namespace asio {

std::unique_ptr<AsioDriver> DriverRegistry::create(const std::string& name) const {
  const platform::IniSection* entry = find(name);
  if (entry == nullptr) return nullptr;
  const std::string backend = entry->value("backend");
  for (const auto& [added, make] : backends_) {
    if (added == backend) return make(*entry);
  }
  if (backend == "virtual") return std::make_unique<VirtualDriver>(VirtualDriverConfig::from(*entry));
  if (backend == "alsa") return createAlsaDriver(*entry);
  return nullptr;
}

std::vector<std::string> DriverList::names() {
  registry_.refresh();
  std::vector<std::string> out;
  for (const auto& e : registry_.entries()) out.push_back(e.name());
  return out;
}

bool DriverList::loadDriver(const std::string& name) {
  driver_.reset();
  registry_.refresh();
  driver_ = registry_.create(name);
  return driver_ != nullptr;
}

}  // namespace asio
