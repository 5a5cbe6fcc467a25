// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>

#include "tools/probe/PluginTable.h"
#include "tools/probe/ProbeOptions.h"

namespace probe {

// The stream description and tags of one file as key=value lines, through a
// short-lived decoder object as the playlist uses it. Returns the exit code.
int runInfo(const PluginTable& plugins, const ProbeOptions& options, std::FILE* out);

// The decode sub-command. Returns the exit code.
int runDecode(const PluginTable& plugins, const ProbeOptions& options, std::FILE* out);

// Every file through the decoder host module, as the output engine plays them.
int runHost(const ProbeOptions& options, std::FILE* out);

}  // namespace probe
