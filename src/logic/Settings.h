// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <string>

// The user's settings, kept in config.ini in the user config folder:
//   [Window]   X, Y, Width, Height (the frame), Geometry
//   [Config]   Device, DecodeMode, RamMode, RepeatMode, ShuffleMode, ExpandRamSize,
//              TrimEncoderDelay, Resample
//   [Playlist] WidthPlaying, WidthArtist, WidthTitle, WidthDuration
//   [DoP]      <device name> = yes | no: whether the user said it decodes DoP
// Integers are read the way the classic profile reader does (leading sign and
// digits, 0 without digits). A value of -1, or a missing key, keeps the
// field's current value, except ExpandRamSize, which takes any value read
// (-1 becomes 4294967295) and falls back to 500 only when missing. A missing
// or empty Device means no device has been chosen yet. Geometry is the
// window's own record of itself (base64 text), written only once there is one;
// the four numbers beside it stay for older versions reading the file.
class Settings {
 public:
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 800;
  std::int32_t height = 600;
  std::string geometry;         // base64; empty until the window saved one
  std::string device;           // UTF-8, at most 259 characters; empty until one is chosen
  std::int32_t decodeMode = 0;  // DsdOutput: 0 DoP, 2 PCM, any other DSD native
  std::int32_t resample = 0;    // 1 resamples a rate the device refuses
  std::int32_t ramMode = 0;     // 0 normal, otherwise Expand to RAM
  std::int32_t repeatMode = 0;
  std::int32_t shuffleMode = 0;
  std::uint32_t expandRamSize = 500;  // MB
  std::int32_t trimEncoderDelay = 1;  // 0 plays MP3 encoder delay and padding as decoded
  std::int32_t widthPlaying = 100;
  std::int32_t widthArtist = 100;
  std::int32_t widthTitle = 100;
  std::int32_t widthDuration = 480;
  // The list header's own record (order, widths, hidden columns, base64); empty until saved.
  std::string listColumns;
  // Devices the user was asked about; a device not listed has not been asked.
  std::map<std::string, bool> dopDevices;

  // "config.ini" in the user config folder.
  static std::string defaultPath();
  // A missing file leaves the fields as they are and creates the file's folder;
  // false only when that folder cannot be created.
  bool read(const std::string& path);
  // All fifteen keys, and Geometry and Columns when set; other keys and sections already in the file are kept.
  // Written to a temporary file and renamed into place.
  bool write(const std::string& path) const;
};
