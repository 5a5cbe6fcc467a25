// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "PlayOptions.h"

// The engine module reads its driver registry from the XDG config folders
// when it is created. For --drivers, --capture, --fast and --render, quelda-play writes
// the registry the engine should see into a private folder and points the
// engine there; its own settings and device table stay in the user's folder.
class EngineConfig {
 public:
  EngineConfig() = default;
  ~EngineConfig();
  EngineConfig(const EngineConfig&) = delete;
  EngineConfig& operator=(const EngineConfig&) = delete;

  // False with a message when the options cannot be served.
  // With --render, the virtual device alone, on the fast clock, capturing into `renderFolder`.
  bool prepare(const PlayOptions& options, const std::string& device, std::string& error,
               const std::string& renderFolder = {});
  // The drivers.ini the engine was pointed at; empty when it reads the usual ones.
  std::vector<std::string> driverFiles() const;

 private:
  std::string folder_;  // removed with everything in it
};
