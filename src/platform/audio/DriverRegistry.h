#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AsioDriver.h"
#include "platform/config/IniFile.h"

namespace asio {

// The installed drivers: one section per driver in drivers.ini, named as the
// driver list shows it, with `backend = virtual` or `backend = alsa` and the
// backend's settings. The virtual driver is always listed.
class DriverRegistry {
 public:
  static constexpr const char* kVirtualDriverName = "Quelda Virtual Driver";

  // drivers.ini of the system folders, then of the user folder; a later
  // section of the same name replaces an earlier one in place.
  static DriverRegistry fromConfig();
  static DriverRegistry fromFiles(const std::vector<std::string>& paths);

  const std::vector<platform::IniSection>& entries() const { return entries_; }
  const platform::IniSection* find(const std::string& name) const;
  // A new driver object for the named entry; null when there is none or its
  // backend is unknown.
  std::unique_ptr<AsioDriver> create(const std::string& name) const;

 private:
  void add(const platform::IniSection& section);
  std::vector<platform::IniSection> entries_;
};

// The process's driver list and its one loaded driver.
class DriverList {
 public:
  explicit DriverList(DriverRegistry registry) : registry_(std::move(registry)) {}
  std::vector<std::string> names() const;
  // Releases any loaded driver, then instantiates the one listed under exactly this name.
  bool loadDriver(const std::string& name);
  AsioDriver* driver() const { return driver_.get(); }
  void removeCurrentDriver() { driver_.reset(); }
  const DriverRegistry& registry() const { return registry_; }

 private:
  DriverRegistry registry_;
  std::unique_ptr<AsioDriver> driver_;
};

}  // namespace asio
