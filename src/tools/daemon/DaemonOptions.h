// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

// Command line of quelda-daemon; each option overrides its key of config.ini ([Server], [Library]).
struct DaemonOptions {
  std::optional<int> port;
  std::optional<std::string> bind;
  std::optional<std::string> socket;
  std::optional<std::string> musicFolder;
  std::optional<std::string> playlistFolder;
  std::optional<std::string> device;
  bool debug = false;

  static bool parse(int argc, char** argv, DaemonOptions& out, std::string& error);
  static const char* usage();
};
