#include "platform/audio/DriverRegistry.h"

#include "platform/audio/alsa/AlsaDriverFactory.h"
#include "platform/audio/virtual/VirtualDriver.h"
#include "platform/config/ConfigPaths.h"

namespace asio {

DriverRegistry DriverRegistry::fromConfig() {
  std::vector<std::string> paths;
  const auto system = platform::systemConfigFolders();
  // XDG lists the most important folder first; read it last so it wins.
  for (auto it = system.rbegin(); it != system.rend(); ++it) paths.push_back(*it + "drivers.ini");
  paths.push_back(platform::userConfigFolder() + "drivers.ini");
  return fromFiles(paths);
}

DriverRegistry DriverRegistry::fromFiles(const std::vector<std::string>& paths) {
  DriverRegistry registry;
  platform::IniSection virtualDriver(kVirtualDriverName);
  virtualDriver.set("backend", "virtual");
  registry.entries_.push_back(virtualDriver);
  for (const auto& path : paths) {
    const auto file = platform::IniFile::load(path);
    if (!file) continue;
    for (const auto& section : file->sections()) {
      if (!section.name().empty()) registry.add(section);
    }
  }
  return registry;
}

void DriverRegistry::add(const platform::IniSection& section) {
  platform::IniSection entry = section;
  if (section.name() == kVirtualDriverName) entry.set("backend", "virtual");
  for (auto& existing : entries_) {
    if (existing.name() == entry.name()) {
      existing = entry;
      return;
    }
  }
  entries_.push_back(entry);
}

const platform::IniSection* DriverRegistry::find(const std::string& name) const {
  for (const auto& e : entries_) {
    if (e.name() == name) return &e;
  }
  return nullptr;
}

std::unique_ptr<AsioDriver> DriverRegistry::create(const std::string& name) const {
  const platform::IniSection* entry = find(name);
  if (entry == nullptr) return nullptr;
  const std::string backend = entry->value("backend");
  if (backend == "virtual") return std::make_unique<VirtualDriver>(VirtualDriverConfig::from(*entry));
  if (backend == "alsa") return createAlsaDriver(*entry);
  return nullptr;
}

std::vector<std::string> DriverList::names() const {
  std::vector<std::string> out;
  for (const auto& e : registry_.entries()) out.push_back(e.name());
  return out;
}

bool DriverList::loadDriver(const std::string& name) {
  driver_.reset();
  driver_ = registry_.create(name);
  return driver_ != nullptr;
}

}  // namespace asio
