// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "logic/TrackInfo.h"

namespace ui {

// The list the window had when it last changed or closed, kept as a .ppl
// file beside the settings and reopened at the next start.
namespace lastplaylist {

// "last.ppl" in the folder of the settings file.
std::string pathFor(const std::string& settingsPath);

// Replaces the file as a whole (a crash mid-write leaves the old one).
// Disc tracks have no file to name and are left out.
bool save(const std::string& path, const std::vector<TrackInfo>& tracks);

}  // namespace lastplaylist
}  // namespace ui
