// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace probetest {

std::string binDir();
std::string probe();
// Exit status of a shell command, its output thrown away.
int run(const std::string& command);
bool haveTool(const char* name);
// Standard output of a shell command.
std::string capture(const std::string& command);

}  // namespace probetest
