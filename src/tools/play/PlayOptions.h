// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "contract/DsdOutput.h"

// The command line of quelda-play.
struct PlayOptions {
  std::optional<std::string> device;
  std::optional<DsdOutput> dsd;  // --dsd native|dop|pcm
  std::optional<bool> resample;  // --resample on|off
  std::optional<int> ramMB;      // --ram MB: Expand to RAM with this limit
  int repeat = 0;
  bool shuffle = false;
  std::optional<std::string> drivers;
  std::optional<std::string> capture;
  std::optional<std::string> render;  // --render FILE: the whole run into FILE.wav (FILE-2.wav, FILE.dff ...)
  bool fast = false;
  std::optional<std::string> cd;  // --cd DEVICE: a drive's path (/dev/sr0) or a disc image's name
  bool listDevices = false;
  bool debug = false;
  bool quiet = false;      // -q: errors, warnings and asked-for results only
  bool verbose = false;    // -v: every report as a plain line, also on a terminal
  bool noTrim = false;     // --no-trim: MP3 encoder delay and padding play as decoded
  bool anyDevice = false;  // --no-device-check: play even where discovery sees no device (a PCM in drivers.ini)
  std::vector<std::string> files;

  // False with a message for a usage error.
  static bool parse(int argc, char** argv, PlayOptions& out, std::string& error);
  // The usage lines, one line per option and the exit statuses.
  static const std::string& help();
};
