// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// A CD drive the player can open: its letter and its display name (UTF-8).
struct CdDriveInfo {
  char letter = 0;
  std::string name;
};
