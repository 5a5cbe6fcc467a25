// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "contract/SignalPath.h"

namespace engine {

// One device session as the engine saw it: what the source delivers and what
// the device was set to.
struct SessionFacts {
  const char* source = "";  // "FLAC", "CD-DA" ...
  bool dsdSource = false;
  bool lossySource = false;
  std::uint32_t sourceRate = 0;  // frames per second; the 1-bit rate for DSD
  unsigned sourceBits = 0;
  unsigned sourceChannels = 0;

  const char* deviceName = "";
  const char* sampleFormat = "";  // the driver's own name for its sample type
  bool nativeDsd = false;         // the device runs in DSD mode; otherwise DSD goes as DoP
  std::uint32_t deviceRate = 0;   // as set on the device
  unsigned deviceBits = 0;        // 16, 24, 32; 1 in DSD mode
  unsigned deviceChannels = 0;
  long periodFrames = 0;
  long ringFrames = 0;
  bool dsdToPcm = false;        // DSD decimated to PCM at deviceRate
  bool resampled = false;       // PCM resampled from sourceRate to deviceRate
  bool hardwareVolume = false;  // the converter has a volume control the player moves
};

// The container or codec name of a plug-in type; "" for none.
const char* sourceName(int pluginType);

// The record and its one-line text. Bit-perfect unless a sample value is
// changed on the way: zero padding to a wider container, a mono source on
// both outputs and DoP framing of DSD all keep it.
signalPath_t describeSession(const SessionFacts& facts, std::uint32_t session);

}  // namespace engine
