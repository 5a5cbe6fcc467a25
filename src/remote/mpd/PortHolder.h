// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace mpd {

// The program listening on the TCP port, as "name (pid N)", found through
// /proc/net/tcp{,6} and the processes' open files; empty when it cannot be
// seen (another user's process, or no /proc).
std::string portHolder(int port, const std::string& procRoot = "/proc");

}  // namespace mpd
