// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/config/ConfigPaths.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

namespace platform {
namespace {
// Works out the per-user and system configuration folders from the XDG environment variables and
// appends the same relative folder to each. A process-wide override, guarded by a mutex, replaces
// the user folder while it is set. ensureFolder creates a folder on demand.
constexpr const char* kRelative = "Orvane Corporation/Quelda/";
std::mutex overrideLock;
std::string overrideFolder;

std::string withSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}
}  // namespace

std::string userConfigFolder() {
  {
    std::lock_guard<std::mutex> guard(overrideLock);
    // A non-empty override always wins over the environment.
    if (!overrideFolder.empty()) return overrideFolder;
  }
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rule requires.
  if (xdg != nullptr && *xdg == '/') return withSlash(xdg) + kRelative;
  const char* home = std::getenv("HOME");
  // Without HOME the folder falls back to /tmp/.config/.
  return withSlash(home != nullptr ? home : "/tmp") + ".config/" + kRelative;
}

void setUserConfigFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(overrideLock);
  overrideFolder = folder.empty() ? std::string() : withSlash(folder);
}

std::vector<std::string> systemConfigFolders() {
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  // An unset or empty XDG_CONFIG_DIRS means /etc/xdg.
  std::string list = (dirs != nullptr && *dirs != '\0') ? dirs : "/etc/xdg";
  std::vector<std::string> out;
  std::istringstream in(list);
  std::string dir;
  while (std::getline(in, dir, ':')) {
    // Empty entries, such as those from "::", and relative entries are skipped.
    if (!dir.empty() && dir.front() == '/') out.push_back(withSlash(dir) + kRelative);
  }
  return out;
}

bool ensureFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Errors from create_directories are ignored because this check decides; a folder that already
  // existed also returns true.
  return std::filesystem::is_directory(folder, ec);
}

}  // namespace platform
