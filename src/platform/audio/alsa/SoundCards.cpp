// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/alsa/SoundCards.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace asio::alsa {

namespace fs = std::filesystem;

namespace {

// Reads only the first line. A missing or empty file gives nullopt, while a file holding just a
// newline gives an empty string. Trailing CR, spaces and tabs are trimmed.
std::optional<std::string> readLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return line;
}

// The whole text must be a non-negative decimal that fits in an int. "12a", "", "+3", "-1" and an
// overflowing number all give nullopt.
std::optional<int> number(std::string_view text) {
  int value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty() || value < 0) return std::nullopt;
  return value;
}

bool isCardEntry(const std::string& name) {
  // Accepts "card" followed by one or more digits only. "card0" and "card12" pass, while "card"
  // alone and "controlC0" do not.
  if (name.size() <= 4 || name.compare(0, 4, "card") != 0) return false;
  for (std::size_t i = 4; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// The id of the first card folder that `matches` accepts.
std::optional<std::string> findCard(const std::string& sysfsRoot, const std::function<bool(const fs::path&)>& matches) {
  std::error_code ec;
  // The error_code form means a missing class/sound folder yields nullopt instead of throwing.
  fs::directory_iterator it(fs::path(sysfsRoot) / "class" / "sound", ec);
  if (ec) return std::nullopt;
  for (const auto& entry : it) {
    // Cards are tried in the order the directory lists them, not by index.
    if (!isCardEntry(entry.path().filename().string())) continue;
    if (!matches(entry.path())) continue;
    // A card whose id cannot be read does not end the search; the next card is tried.
    if (auto id = readLine(entry.path() / "id")) return id;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> findCardByUsbProduct(const std::string& sysfsRoot, const std::string& product) {
  return findCard(sysfsRoot, [&](const fs::path& card) {
    std::error_code ec;
    // The device link is resolved to the real interface folder, so that its parent is the USB
    // device folder that holds product. A card without a resolvable link never matches.
    const fs::path iface = fs::canonical(card / "device", ec);
    if (ec) return false;
    const auto name = readLine(iface.parent_path() / "product");
    return name && *name == product;
  });
}

bool cardPresent(const std::string& sysfsRoot, const std::string& id) {
  // Any text that parses as a number is taken as an index: "1" checks for card1 and is never
  // compared with the id files.
  if (const auto index = number(id)) {
    std::error_code ec;
    return fs::exists(fs::path(sysfsRoot) / "class" / "sound" / ("card" + std::to_string(*index)), ec);
  }
  // Compares an optional with the string, so an unreadable id never matches.
  return findCard(sysfsRoot, [&](const fs::path& card) { return readLine(card / "id") == id; }).has_value();
}

std::optional<int> cardIndex(const std::string& sysfsRoot, const std::string& idOrIndex) {
  if (const auto index = number(idOrIndex)) return index;
  std::error_code ec;
  fs::directory_iterator it(fs::path(sysfsRoot) / "class" / "sound", ec);
  if (ec) return std::nullopt;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (isCardEntry(name) && readLine(entry.path() / "id") == idOrIndex)
      return number(std::string_view(name).substr(4));
  }
  return std::nullopt;
}

std::optional<int> pcmOwnerPid(const std::string& procRoot, int card, int device) {
  // For example, card 1 and device 0 give <procRoot>/asound/card1/pcm0p.
  const fs::path pcm =
      fs::path(procRoot) / "asound" / ("card" + std::to_string(card)) / ("pcm" + std::to_string(device) + "p");
  std::error_code ec;
  fs::directory_iterator it(pcm, ec);
  if (ec) return std::nullopt;
  for (const auto& entry : it) {
    // Only entries named "sub…" are substreams; the other entries in the folder are skipped.
    if (entry.path().filename().string().compare(0, 3, "sub") != 0) continue;
    // A closed substream reads "closed"; an open one lists its state, then
    // "owner_pid   : 1234".
    std::ifstream in(entry.path() / "status");
    for (std::string line; std::getline(in, line);) {
      if (line.compare(0, 9, "owner_pid") != 0) continue;
      const auto colon = line.find(':');
      // Only the first owner_pid line of a substream counts. If it is malformed, or its pid is not
      // positive, the search moves on to the next substream.
      if (colon == std::string::npos) break;
      std::istringstream value(line.substr(colon + 1));
      int pid = 0;
      if (value >> pid && pid > 0) return pid;
      break;
    }
  }
  return std::nullopt;
}

std::string describeProcess(const std::string& procRoot, int pid) {
  std::string text = "pid " + std::to_string(pid);
  // An unreadable or empty comm leaves just "pid N".
  if (const auto comm = readLine(fs::path(procRoot) / std::to_string(pid) / "comm"); comm && !comm->empty())
    text += " (" + *comm + ")";
  return text;
}

}  // namespace asio::alsa
