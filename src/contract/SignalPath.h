// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// What reached the converter in one device session (the device opened for
// one format). Plain data copied whole across the module boundary; every
// text is NUL-terminated and cut to fit.
struct signalPath_t {
  std::uint32_t session;  // 1 for the first session, +1 for each one after it

  char source[16];           // container or codec: "FLAC", "DSF", "CD-DA" ...
  std::uint32_t sourceRate;  // frames per second; the 1-bit rate for DSD
  std::uint16_t sourceBits;  // 16, 24 or 32; 1 for DSD
  std::uint16_t sourceChannels;
  bool sourceDsd;
  bool sourceLossy;  // decoded from a lossy stream (MP3)

  char deviceName[64];
  char deviceFormat[32];     // the driver's sample type: "S32_LE", "Int32LSB", "DoP in S24_3LE" ...
  std::uint32_t deviceRate;  // as set on the device: the PCM carrier rate for DoP
  std::uint16_t deviceBits;  // significant bits per device sample; 1 for native DSD
  std::uint16_t deviceChannels;
  std::uint32_t periodFrames;  // one period (buffer half) in the device's frames
  std::uint32_t ringFrames;    // the whole hardware buffer; 0 where the driver does not say
  bool dop;

  bool bitPerfect;  // only zero padding to a wider container (DoP included)
  char text[192];   // the whole path in one line, as the player shows it
};
