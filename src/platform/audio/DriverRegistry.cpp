// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/DriverRegistry.h"

#include <sys/stat.h>

#include "platform/audio/SoundCardScan.h"
#include "platform/config/ConfigPaths.h"

namespace asio {

namespace {

// At most `bytes` bytes, never cutting a UTF-8 sequence.
std::string cutUtf8(const std::string& text, std::size_t bytes) {
  // A text already within the limit comes back whole; otherwise `end` starts at the first byte
  // that would be dropped.
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Only ALSA sections claim cards. A non-empty usbProduct decides on its own and matches only a USB
// card whose name, its product string, equals it, so such a section never falls back to `card`.
bool claims(const platform::IniSection& entry, const SoundCard& card) {
  if (entry.value("backend") != "alsa") return false;
  if (const auto product = entry.get("usbProduct"); product && !product->empty()) {
    return card.usb && *product == card.name;
  }
  // Without usbProduct, the section claims the card whose ALSA id equals its `card` value; a
  // section with no `card` key claims nothing.
  const auto id = entry.get("card");
  return id && *id == card.id;
}

}  // namespace

std::vector<std::string> DriverRegistry::configFiles() {
  std::vector<std::string> paths;
  const auto system = platform::systemConfigFolders();
  // XDG lists the most important folder first; read it last so it wins.
  for (auto it = system.rbegin(); it != system.rend(); ++it) paths.push_back(*it + "drivers.ini");
  // The user's file is read last, so add() lets its sections replace same-named system ones in
  // place.
  paths.push_back(platform::userConfigFolder() + "drivers.ini");
  return paths;
}

// Root "/" makes the registry scan this machine's proc and sys for cards.
DriverRegistry DriverRegistry::fromConfig() { return fromFiles(configFiles(), "/"); }

DriverRegistry DriverRegistry::fromFiles(const std::vector<std::string>& paths, std::string systemRoot) {
  DriverRegistry registry;
  registry.paths_ = paths;
  registry.systemRoot_ = std::move(systemRoot);
  registry.refresh();
  return registry;
}

std::string DriverRegistry::signature() const {
  // The card list text comes first, then each file's size and modification time to the nanosecond.
  // A file that cannot be stat'ed adds nothing, so creating or deleting one also changes the
  // signature.
  std::string out = systemRoot_.empty() ? std::string() : soundCardsText(systemRoot_);
  for (const auto& path : paths_) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) continue;
    out += "\n" + path + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
  }
  return out;
}

void DriverRegistry::refresh() {
  std::string now = signature();
  // The empty check forces the first build. Every rebuild adds the virtual driver, so afterwards
  // only a changed signature rebuilds.
  if (!entries_.empty() && now == signature_) return;
  signature_ = std::move(now);
  rebuild();
}

void DriverRegistry::rebuild() {
  entries_.clear();
  present_.clear();
  // Pushed first so it leads the list. A drivers.ini section of this name replaces it in place
  // through add(), which keeps it first and forces its backend back to virtual.
  platform::IniSection virtualDriver(kVirtualDriverName);
  virtualDriver.set("backend", "virtual");
  entries_.push_back(virtualDriver);
  for (const auto& path : paths_) {
    const auto file = platform::IniFile::loadCached(path);
    if (!file) continue;
    for (const auto& section : file->sections()) {
      if (!section.name().empty()) add(section);
    }
  }
  if (systemRoot_.empty()) return;

  // Only entries read from files may claim cards. Entries created below for unclaimed cards are
  // past `configured`, so they never claim a later card.
  const std::size_t configured = entries_.size();
  std::vector<bool> claimed(configured, false);
  for (const SoundCard& card : scanSoundCards(systemRoot_)) {
    if (card.playbackDevice < 0) continue;
    std::size_t owner = 0;
    while (owner < configured && (claimed[owner] || !claims(entries_[owner], card))) ++owner;
    if (owner < configured) {
      claimed[owner] = true;
      present_.push_back({card.number, entries_[owner].name(), card.usb});
      continue;
    }
    platform::IniSection found(unusedName(card.name));
    found.set("backend", "alsa");
    found.set("card", card.id);
    // `pcm` is set only when the lowest playback device is not 0, because the driver opens DEV=0
    // of `card` when no pcm is given.
    if (card.playbackDevice != 0) {
      found.set("pcm", "hw:CARD=" + card.id + ",DEV=" + std::to_string(card.playbackDevice));
    }
    entries_.push_back(found);
    present_.push_back({card.number, found.name(), card.usb});
  }
}

// Two cards of one name, or a card named like a drivers.ini section, stay
// apart by a number: "Name", "Name (2)", "Name (3)".
std::string DriverRegistry::unusedName(const std::string& wanted) const {
  const std::string base = cutUtf8(wanted, kMaxNameBytes);
  if (find(base) == nullptr) return base;
  // The cut leaves room for the suffix: " (2)" is 4 bytes, so the name is cut to 27 bytes and the
  // result still fits in 31.
  for (int n = 2;; ++n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    const std::string name = cutUtf8(wanted, kMaxNameBytes - suffix.size()) + suffix;
    if (find(name) == nullptr) return name;
  }
}

void DriverRegistry::add(const platform::IniSection& section) {
  platform::IniSection entry = section;
  if (section.name() == kVirtualDriverName) entry.set("backend", "virtual");
  // A non-empty `origin` replaces the file name that this entry's messages give.
  if (const auto origin = section.get("origin"); origin && !origin->empty()) entry.setOrigin(*origin);
  // A duplicate name overwrites the earlier entry where it stands, so order stays as first seen
  // and names stay unique.
  for (auto& existing : entries_) {
    if (existing.name() == entry.name()) {
      existing = entry;
      return;
    }
  }
  entries_.push_back(entry);
}

// A linear search; add() keeps names unique, so the first match is the only one.
const platform::IniSection* DriverRegistry::find(const std::string& name) const {
  for (const auto& e : entries_) {
    if (e.name() == name) return &e;
  }
  return nullptr;
}

}  // namespace asio
