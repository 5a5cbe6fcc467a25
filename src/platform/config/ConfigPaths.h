// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace platform {

// "Orvane Corporation/Quelda/" under the XDG config home ($XDG_CONFIG_HOME,
// else ~/.config), with a trailing '/'. Tools and tests may point it elsewhere.
std::string userConfigFolder();
void setUserConfigFolder(const std::string& folder);  // empty: back to the XDG rule
// The same relative folder under each of $XDG_CONFIG_DIRS (default /etc/xdg).
std::vector<std::string> systemConfigFolders();
// Creates the folder and its parents; true when it exists afterwards.
bool ensureFolder(const std::string& folder);

}  // namespace platform
