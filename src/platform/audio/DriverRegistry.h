// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/AsioDriver.h"
#include "platform/config/IniFile.h"

namespace asio {

// The installed drivers, one IniSection each, named as the driver list shows
// them:
// - the virtual driver, always first;
// - the sections of drivers.ini (`backend = virtual` or `backend = alsa` and
//   the backend's settings);
// - every ALSA card with a playback PCM that no drivers.ini section claims,
//   named by its USB product string or card name (`backend = alsa`, `card`).
// A section's `origin` key names the file its messages name in place of the
// one it was read from: a private copy made of the user's file keeps the
// user's name.
// A drivers.ini section claims a card it names by `usbProduct` or, without
// one, by `card`; the card then keeps the section's name and options.
class DriverRegistry {
 public:
  static constexpr const char* kVirtualDriverName = "Quelda Virtual Driver";
  // Names travel in 32-byte buffers; a found card's name is cut to fit.
  static constexpr std::size_t kMaxNameBytes = 31;

  // A card present now, under the name of the entry that serves it.
  struct PresentCard {
    int number = -1;
    std::string name;
    bool usb = false;
  };

  // drivers.ini of the system folders, then of the user folder.
  static std::vector<std::string> configFiles();
  // configFiles() and the cards of this machine.
  static DriverRegistry fromConfig();
  // A later section of the same name replaces an earlier one in place. Cards
  // are looked for under systemRoot (holding proc/ and sys/); an empty root
  // looks for none.
  static DriverRegistry fromFiles(const std::vector<std::string>& paths, std::string systemRoot = {});

  // Reads the files and the cards again when the card list or a file changed
  // since the last look: a few small reads when nothing did.
  void refresh();

  const std::vector<platform::IniSection>& entries() const { return entries_; }
  const std::vector<PresentCard>& presentCards() const { return present_; }
  const platform::IniSection* find(const std::string& name) const;
  // A new driver object for the named entry; null when there is none or its
  // backend is unknown.
  std::unique_ptr<AsioDriver> create(const std::string& name) const;

  // A backend of the caller's: sections with `backend = name` are made by
  // `make`. Tests use it for drivers that fail where no real one can be told to.
  using Backend = std::function<std::unique_ptr<AsioDriver>(const platform::IniSection&)>;
  void addBackend(std::string name, Backend make) { backends_.emplace_back(std::move(name), std::move(make)); }

 private:
  void rebuild();
  std::string signature() const;
  void add(const platform::IniSection& section);
  std::string unusedName(const std::string& wanted) const;

  std::vector<std::string> paths_;
  std::string systemRoot_;
  std::string signature_;
  std::vector<platform::IniSection> entries_;
  std::vector<PresentCard> present_;
  std::vector<std::pair<std::string, Backend>> backends_;
};

// The process's driver list and its one loaded driver. The list is brought up
// to date whenever it is read or a driver is loaded, so cards plugged in later
// are there.
class DriverList {
 public:
  explicit DriverList(DriverRegistry registry) : registry_(std::move(registry)) {}
  std::vector<std::string> names();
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
