// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's one diagnostic channel: lines go to standard error, and only
// while debug output is switched on (off by default).
namespace platform {
void setDebugOutputEnabled(bool on);
bool debugOutputEnabled();
void debugOutput(const char* text);
}  // namespace platform
