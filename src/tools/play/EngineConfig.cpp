// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineConfig.h"

#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "platform/config/ConfigPaths.h"
#include "platform/config/IniFile.h"

namespace {

// Section name of the virtual device. A --render registry holds only this section, and --capture
// or --fast accept this name even when no section of that name exists.
constexpr const char* kVirtualDriver = "Quelda Virtual Driver";

// Overlays the sections of file onto into by name. A section whose name is already present
// replaces each match whole, so its keys are not merged. A new name is appended, and unnamed
// sections are dropped. Example: into holds [A] x=1 and file has [A] y=2; afterwards into holds
// [A] y=2 only.
void merge(std::vector<platform::IniSection>& into, const platform::IniFile& file) {
  for (const auto& section : file.sections()) {
    if (section.name().empty()) continue;
    bool replaced = false;
    for (auto& existing : into) {
      if (existing.name() == section.name()) {
        existing = section;
        replaced = true;
      }
    }
    if (!replaced) into.push_back(section);
  }
}

}  // namespace

// Removes the folder that prepare created, with everything in it. Removal errors are ignored.
// Nothing is done when prepare returned before mkdtemp.
EngineConfig::~EngineConfig() {
  if (folder_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::vector<std::string> EngineConfig::driverFiles() const {
  // Set as soon as prepare has created its temporary folder, even when a later step of prepare
  // failed.
  if (folder_.empty()) return {};
  return {folder_ + "/Orvane Corporation/Quelda/drivers.ini"};
}

bool EngineConfig::prepare(const PlayOptions& o, const std::string& device, std::string& error,
                           const std::string& renderFolder) {
  // Our own readers keep using the user's folder whatever the engine is shown.
  const std::string user = platform::userConfigFolder();
  platform::setUserConfigFolder(user);
  // Without any of these four options the engine keeps reading the usual folders: nothing is
  // written and folder_ stays empty.
  if (!o.drivers && !o.capture && !o.fast && !o.render) return true;

  // The registry to write comes from exactly one source: the render section, the --drivers file,
  // or the system folders followed by the user's folder.
  std::vector<platform::IniSection> sections;
  if (o.render) {
    // The user's drivers.ini may restrict the virtual device (rates, width,
    // no DSD); a render takes every format as it is.
    auto& section = sections.emplace_back(kVirtualDriver);
    section.set("clock", "fast");
    section.set("capture", renderFolder);
  } else if (o.drivers) {
    const auto file = platform::IniFile::load(*o.drivers);
    if (!file) {
      error = "cannot read " + *o.drivers;
      return false;
    }
    merge(sections, *file);
  } else {
    const auto system = platform::systemConfigFolders();
    // The system folders are walked from last to first, so on a shared section name the earlier
    // folders in the list win. The user's file is merged after all of them and wins over each one.
    for (auto it = system.rbegin(); it != system.rend(); ++it) {
      if (const auto file = platform::IniFile::load(*it + "drivers.ini")) merge(sections, *file);
    }
    if (const auto file = platform::IniFile::load(user + "drivers.ini")) merge(sections, *file);
  }

  // Under --render the section above already carries clock and capture, so it needs no device
  // lookup.
  if (!o.render && (o.capture || o.fast)) {
    platform::IniSection* target = nullptr;
    for (auto& s : sections) {
      // The last section with the device's name is the one taken.
      if (s.name() == device) target = &s;
    }
    // The virtual driver may be chosen without a section of its own. An empty one is added here to
    // carry the clock and capture keys.
    if (target == nullptr && device == kVirtualDriver) {
      sections.emplace_back(kVirtualDriver);
      target = &sections.back();
    }
    // Any other device qualifies only through a section with backend set to virtual.
    if (target == nullptr || (device != kVirtualDriver && target->value("backend") != "virtual")) {
      error = "--capture and --fast need a virtual driver, not \"" + device + "\"";
      return false;
    }
    if (o.fast) target->set("clock", "fast");
    if (o.capture) {
      std::error_code ec;
      // Made absolute and created here, so a relative DIR means the current directory of this
      // process.
      const auto absolute = std::filesystem::absolute(*o.capture, ec);
      if (ec || !platform::ensureFolder(absolute.string())) {
        error = "cannot create " + *o.capture;
        return false;
      }
      target->set("capture", absolute.string());
    }
  }

  // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so afterwards pattern
  // holds the folder's path.
  std::string pattern = std::filesystem::temp_directory_path().string() + "/quelda-play-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot create a temporary folder";
    return false;
  }
  folder_ = pattern;
  // This is the path that driverFiles reports for the engine.
  const std::string engineFolder = folder_ + "/Orvane Corporation/Quelda/";
  platform::IniFile registry;
  for (const auto& s : sections) {
    // Written key by key into a new IniFile instead of copying the parsed sections.
    auto& out = registry.sectionForWrite(s.name());
    for (const auto& [k, v] : s.entries()) out.set(k, v);
    // Messages about a setting name the user's file, not this copy.
    if (!s.origin().empty() && !s.get("origin")) out.set("origin", s.origin());
  }
  // folder_ is already set on this failure, so the destructor still removes the partial folder.
  if (!platform::ensureFolder(engineFolder) || !registry.save(engineFolder + "drivers.ini")) {
    error = "cannot write the driver registry";
    return false;
  }
  // Disc images stay reachable for --cd. A relative sheet path belongs to the
  // folder of the discs.ini that names it, not to this private copy's folder.
  if (auto discs = platform::IniFile::load(user + "discs.ini")) {
    platform::IniFile copy;
    for (const auto& s : discs->sections()) {
      auto& out = copy.sectionForWrite(s.name());
      for (const auto& [k, v] : s.entries()) {
        // Only a non-empty, relative cue value is rewritten. Example: with user "/u/" and cue
        // "disc.cue", the copy holds "/u/disc.cue". A value that is already absolute is kept as it
        // is.
        const bool relative = k == "cue" && !v.empty() && !std::filesystem::path(v).is_absolute();
        out.set(k, relative ? user + v : v);
      }
    }
    if (!copy.save(engineFolder + "discs.ini")) {
      error = "cannot write the disc image list";
      return false;
    }
  }
  ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (folder_ + "/none").c_str(), 1);
  // Reached only after both variables point at the private folder. XDG_CONFIG_DIRS names a
  // subfolder that nothing here creates, so no system file is offered to the engine.
  return true;
}
