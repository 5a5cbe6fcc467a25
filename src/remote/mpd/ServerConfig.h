// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "remote/mpd/MpdService.h"
#include "remote/mpd/Permissions.h"

namespace platform {
class IniSection;
}

namespace mpd {

// The [Server] section of config.ini, shared by the daemon and the window:
//   Port (6600), Bind (127.0.0.1; "any" for every address), Socket (a path;
//   empty for none), MusicFolder, Device (the daemon's output device),
//   Password (entries "secret@read,add,control,admin" separated by ';'),
//   DefaultPermissions (read,add,control,admin without a password, else none),
//   FollowLinksOut (no), MaxCommandListSize (2097152), MaxOutputBufferSize
//   (8388608), MaxConnections (100), ConnectionTimeout (60 seconds),
//   Enabled (the window serves only when yes).
struct ServerConfig {
  int port = 6600;
  std::string bind = "127.0.0.1";
  std::string socketPath;
  std::string device;
  MpdService::Config service;
  PasswordTable passwords;
  unsigned defaultPermissions = permission::All;
  std::size_t maxLine = 64 * 1024;
  std::size_t maxCommandList = 2 * 1024 * 1024;
  std::size_t maxOutput = 8 * 1024 * 1024;
  int maxConnections = 100;
  std::chrono::milliseconds timeout{60'000};
  bool enabled = false;
  // Sockets handed over by systemd (sd_listen_fds); used in place of binding.
  std::vector<int> inheritedSockets;

  // False with a message for a value that cannot be used.
  bool read(const platform::IniSection& section, std::string& error);
  // $XDG_RUNTIME_DIR/quelda/socket; empty without a runtime folder.
  static std::string defaultSocketPath();
};

}  // namespace mpd
