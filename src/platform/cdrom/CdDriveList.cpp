// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cdrom/CdDriveList.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/cdrom/DiscImage.h"
#include "platform/cdrom/ScsiCdDrive.h"
#include "platform/config/ConfigPaths.h"
#include "platform/config/IniFile.h"

namespace cdrom {
namespace {

// Guards rootFolder; systemRoot hands out a copy, so no caller keeps the lock while it walks the
// tree.
std::mutex rootLock;
std::string rootFolder = "/";

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  // The length runs from the first through the last non-blank character, so " sr0 \n" gives "sr0".
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// A missing or unreadable file leaves `line` empty, so the result is empty rather than an error.
std::string firstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return trim(line);
}

// "sr<number>"; -1 for anything else.
int srNumber(const std::string& name) {
  // At most four digits follow "sr", so `n` stays far below int overflow; "sr" alone and "sr1a"
  // give -1, "sr12" gives 12.
  if (name.size() < 3 || name.compare(0, 2, "sr") != 0 || name.size() > 6) return -1;
  int n = 0;
  for (std::size_t i = 2; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

std::vector<std::string> opticalDriveNames(const std::filesystem::path& root) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code form turns a missing sys/block into an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(root / "sys/block", ec)) {
    const std::string name = entry.path().filename().string();
    if (srNumber(name) >= 0) names.push_back(name);
  }
  // The cdrom table is read only when sysfs named no drive, so the two sources are never mixed.
  if (names.empty()) {
    // Without sysfs, the cdrom driver's table names the drives.
    std::ifstream info(root / "proc/sys/dev/cdrom/info");
    std::string line;
    while (std::getline(info, line)) {
      if (line.rfind("drive name:", 0) != 0) continue;
      // 11 is the length of "drive name:"; the rest of the line is one name per column.
      std::istringstream words(line.substr(11));
      std::string word;
      while (words >> word) {
        if (srNumber(word) >= 0) names.push_back(word);
      }
    }
  }
  // Numeric order puts sr2 before sr10; equal names have equal numbers and so sit side by side for
  // unique.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return srNumber(a) < srNumber(b); });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::string opticalDisplayName(const std::filesystem::path& root, const std::string& name) {
  const std::filesystem::path device = root / "sys/block" / name / "device";
  std::string label = firstLine(device / "vendor");
  const std::string model = firstLine(device / "model");
  // Vendor and model joined by a space, either alone when the other is blank, and the kernel name
  // when both are.
  if (!model.empty()) label = label.empty() ? model : label + " " + model;
  return label.empty() ? name : label;
}

}  // namespace

void setSystemRoot(const std::string& root) {
  std::lock_guard<std::mutex> guard(rootLock);
  rootFolder = root.empty() ? "/" : root;
}

std::string systemRoot() {
  std::lock_guard<std::mutex> guard(rootLock);
  return rootFolder;
}

std::vector<CdDriveEntry> listCdDrives() {
  std::vector<CdDriveEntry> drives;
  // Letters are handed out from 'D' in list order, so a drive's letter shifts when one before it
  // appears or goes.
  char letter = 'D';
  const std::filesystem::path root(systemRoot());
  for (const std::string& name : opticalDriveNames(root)) {
    // Returning here also skips every disc image once the optical drives use up the letters.
    if (letter > 'Z') return drives;
    drives.push_back({letter++, CdDriveType::Optical, opticalDisplayName(root, name), (root / "dev" / name).string()});
  }
  const std::string configFolder = platform::userConfigFolder();
  const std::optional<platform::IniFile> discs = platform::IniFile::load(configFolder + "discs.ini");
  if (!discs) return drives;
  for (const platform::IniSection& section : discs->sections()) {
    std::string cue = section.value("cue");
    // A section without a name or a cue value is skipped and takes no letter.
    if (section.name().empty() || cue.empty()) continue;
    if (letter > 'Z') break;
    // A relative sheet path belongs to the config folder, never to the working directory.
    if (!std::filesystem::path(cue).is_absolute()) cue = configFolder + cue;
    drives.push_back({letter++, CdDriveType::Image, section.name(), cue});
  }
  return drives;
}

std::optional<CdDriveEntry> findCdDrive(char letter) {
  // The whole list is rebuilt on each call, so the letter is matched against the drives present
  // right now.
  for (CdDriveEntry& entry : listCdDrives()) {
    if (entry.letter == letter) return std::move(entry);
  }
  return std::nullopt;
}

std::unique_ptr<CdDrive> openCdDrive(const CdDriveEntry& entry, std::string* error) {
  // Only the disc-image path fills `error`; an optical drive that fails to open leaves it
  // untouched.
  if (entry.type == CdDriveType::Image) return DiscImage::open(entry.path, error);
  return ScsiCdDrive::open(entry.path);
}

}  // namespace cdrom
