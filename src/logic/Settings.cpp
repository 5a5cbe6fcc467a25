// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/Settings.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/config/ConfigPaths.h"
#include "platform/config/IniFile.h"

namespace {

// The limit for the device name counts UTF-8 characters, not bytes.
constexpr std::size_t kDeviceCharacters = 259;

// Leading blanks, an optional sign, then digits; anything after them is
// ignored and text without digits reads as 0.
long long profileInteger(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Examples: "  -12ms" reads as -12, "+7" as 7 and "abc" as 0.
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // The value is clamped to 0xFFFFFFFF as each digit comes, so a long run of digits cannot
    // overflow long long.
    if (value > 0xFFFFFFFFLL) value = 0xFFFFFFFFLL;
  }
  return negative ? -value : value;
}

// nullopt when the section or key is absent, which lets callers keep their default; a present key
// with no digits still reads as 0.
std::optional<long long> lookup(const platform::IniFile& file, const char* section, const char* key) {
  const platform::IniSection* s = file.section(section);
  if (s == nullptr) return std::nullopt;
  const auto text = s->get(key);
  if (!text) return std::nullopt;
  return profileInteger(*text);
}

void readInt(const platform::IniFile& file, const char* section, const char* key, std::int32_t& field) {
  const auto v = lookup(file, section, key);
  // The 32-bit value decides, as the profile reader returns one.
  if (!v) return;
  // Through uint32 the value wraps to 32 bits: "-5" stays -5, while "4294967295" and "-1" both
  // become -1. A -1 leaves field untouched, as a missing key does.
  const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(*v));
  if (value != -1) field = value;
}

// At most 259 characters survive, never cutting a UTF-8 sequence.
std::string limitCharacters(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // count++ compares before counting, so the cut falls at the lead byte of the 260th character:
    // 300 ASCII characters keep their first 259. Continuation bytes are not counted.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == kDeviceCharacters) return text.substr(0, i);
  }
  return text;
}

// A line break in the name would start a key of its own in the file.
std::string oneLine(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

}  // namespace

std::string Settings::defaultPath() { return platform::userConfigFolder() + "config.ini"; }

bool Settings::read(const std::string& path) {
  const auto file = platform::IniFile::load(path);
  // A missing or unreadable file is not a failure: every field keeps its value and the folder is
  // made for a later write. False only when that folder cannot be made.
  if (!file) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() || platform::ensureFolder(folder);
  }
  readInt(*file, "Window", "X", x);
  readInt(*file, "Window", "Y", y);
  readInt(*file, "Window", "Width", width);
  readInt(*file, "Window", "Height", height);
  readInt(*file, "Config", "DecodeMode", decodeMode);
  readInt(*file, "Config", "RamMode", ramMode);
  readInt(*file, "Config", "RepeatMode", repeatMode);
  readInt(*file, "Config", "ShuffleMode", shuffleMode);
  const auto ram = lookup(*file, "Config", "ExpandRamSize");
  // Unlike the readInt fields, a missing ExpandRamSize resets to 500 instead of keeping its value,
  // and "-1" is taken as 4294967295.
  expandRamSize = ram ? static_cast<std::uint32_t>(*ram) : 500u;
  readInt(*file, "Config", "TrimEncoderDelay", trimEncoderDelay);
  readInt(*file, "Config", "Resample", resample);
  readInt(*file, "Playlist", "WidthPlaying", widthPlaying);
  readInt(*file, "Playlist", "WidthArtist", widthArtist);
  readInt(*file, "Playlist", "WidthTitle", widthTitle);
  readInt(*file, "Playlist", "WidthDuration", widthDuration);
  if (const platform::IniSection* window = file->section("Window")) {
    if (const auto text = window->get("Geometry")) geometry = *text;
  }
  if (const platform::IniSection* playlist = file->section("Playlist")) {
    if (const auto text = playlist->get("Columns")) listColumns = *text;
  }
  if (const platform::IniSection* dop = file->section("DoP")) {
    for (const auto& [name, answer] : dop->entries()) {
      // Any other answer leaves an earlier entry for that device as it is.
      if (answer == "yes" || answer == "no") dopDevices[name] = answer == "yes";
    }
  }
  const platform::IniSection* config = file->section("Config");
  // Device is read only from a Config section; without one the device becomes empty.
  device = limitCharacters(config != nullptr ? config->value("Device") : std::string());
  return true;
}

bool Settings::write(const std::string& path) const {
  // Starts from the file as it is, or from an empty one when it cannot be loaded, so keys and
  // sections not set below come from the loaded file.
  platform::IniFile file = platform::IniFile::load(path).value_or(platform::IniFile{});
  auto& window = file.sectionForWrite("Window");
  window.set("X", std::to_string(x));
  window.set("Y", std::to_string(y));
  window.set("Width", std::to_string(width));
  window.set("Height", std::to_string(height));
  // An empty geometry is not written, so an earlier value stays in the file.
  if (!geometry.empty()) window.set("Geometry", oneLine(geometry));
  auto& config = file.sectionForWrite("Config");
  config.set("Device", oneLine(device));
  config.set("DecodeMode", std::to_string(decodeMode));
  config.set("RamMode", std::to_string(ramMode));
  config.set("RepeatMode", std::to_string(repeatMode));
  config.set("ShuffleMode", std::to_string(shuffleMode));
  config.set("ExpandRamSize", std::to_string(expandRamSize));
  config.set("TrimEncoderDelay", std::to_string(trimEncoderDelay));
  config.set("Resample", std::to_string(resample));
  auto& playlist = file.sectionForWrite("Playlist");
  playlist.set("WidthPlaying", std::to_string(widthPlaying));
  playlist.set("WidthArtist", std::to_string(widthArtist));
  playlist.set("WidthTitle", std::to_string(widthTitle));
  playlist.set("WidthDuration", std::to_string(widthDuration));
  if (!listColumns.empty()) playlist.set("Columns", oneLine(listColumns));
  if (!dopDevices.empty()) {
    auto& dop = file.sectionForWrite("DoP");
    // Names are made one line too, so a device name cannot break the file. Entries here are only
    // added or changed, never removed.
    for (const auto& [name, takesDop] : dopDevices) dop.set(oneLine(name), takesDop ? "yes" : "no");
  }
  return file.save(path);
}
