// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Copied byte for byte by the host; shown as "%s Plugin" and "%u.%u.%u".
struct _tagPluginVersionInfo {
  char name[33];
  char extensions[67];
  std::uint32_t version[4];
};
