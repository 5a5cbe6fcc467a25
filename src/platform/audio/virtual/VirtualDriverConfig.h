// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "platform/audio/AsioTypes.h"
#include "platform/config/IniFile.h"

namespace asio {

// What the virtual device accepts and how it runs, from its drivers.ini section:
//   rates        = 44100,48000,...   PCM rates accepted (default 44.1 to 768 kHz)
//   dsdRates     = 2822400,...       rates accepted in DSD mode (default DSD64/128/256)
//   sampleType   = Int16LSB | Int24LSB | Int32LSB   (default Int32LSB)
//   dsd          = yes | no          accepts the switch to native DSD (default yes)
//   outputs      = 2                 output channels
//   bufferFrames = 512               preferred buffer size in PCM mode
//   dsdBufferFrames = 8192           preferred size in DSD mode, in DSD samples
//                                    (default bufferFrames x 16: the same time as DoP)
//   clock        = realtime | fast   paced like a device, or as fast as the host fills
//   capture      = <folder>          capture every session there (empty: none)
//   captureAudio = yes | no          no: write only each session's record
//   present      = yes | no          no: the device reports itself missing
//   volumeControl = yes | no         a volume control of its own, -100 to 0 dB
//                                    in 0.5 dB steps (default no); the level
//                                    is kept per device name and written in
//                                    each capture record
//   askDop       = yes | no          yes: stands in for a converter whose DoP
//                                    decoding the user has to confirm (default
//                                    no: a recording takes DoP unasked)
// A number outside its range (outputs 1-64, bufferFrames 8-65536,
// dsdBufferFrames 8-1048576, rates 8-2822.4 kHz, dsdRates DSD64-DSD1024) is
// not taken: `error` names the file, section and key, and the device will
// not start.
struct VirtualDriverConfig {
  std::vector<double> rates;
  std::vector<double> dsdRates;
  ASIOSampleType sampleType = ASIOSTInt32LSB;
  bool dsd = true;
  long outputs = 2;
  long bufferFrames = 512;
  long dsdBufferFrames = 8192;
  bool fastClock = false;
  std::string captureFolder;
  bool captureAudio = true;
  bool present = true;
  bool askDop = false;
  bool volumeControl = false;
  std::string name;   // the section's
  std::string error;  // the first setting refused; empty when all were taken

  static VirtualDriverConfig defaults();
  static VirtualDriverConfig from(const platform::IniSection& section);
};

const char* sampleTypeName(ASIOSampleType type);
int sampleTypeBits(ASIOSampleType type);  // 16, 24, 32; 1 for DSD; 0 for unknown

}  // namespace asio
