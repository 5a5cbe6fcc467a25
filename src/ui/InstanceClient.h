// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace ui {

// What a later start hands to the running window: files to add (absolute
// paths) and player commands ("Play", "Pause", "PlayPause", "Stop", "Next",
// "Previous"). Plain sockets, no Qt application object: it works before the
// window's toolkit starts, and so without a display.
struct HandOver {
  std::vector<std::string> paths;
  std::vector<std::string> commands;
};

// The wire form InstanceServer reads: one line each, paths first, then
// "command NAME" lines, then an empty line.
std::string encodeHandOver(const HandOver& message);
// True when a window listening on the abstract socket `name` took it.
bool handToRunningInstance(const std::string& name, const HandOver& message, int timeoutMs = 2000);

}  // namespace ui
