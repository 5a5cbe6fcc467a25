// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "contract/IDecoderHost.h"
#include "fixtures/TempDir.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace hosttest {

struct HostEvent {
  std::uint64_t value;
  State state;
  unsigned code;
  bool hasId;
  TrackId id;
};

// The real DecoderHost module, loaded from the build's bin folder with the
// plug-ins beside it, and everything it reports.
class HostHarness {
 public:
  HostHarness();
  ~HostHarness();

  IDecoderHost& host() { return *host_; }
  std::vector<HostEvent> events();
  std::vector<State> states();
  void clearEvents();
  static bool pluginPresent(const std::string& name);

 private:
  static void record(std::uint64_t value, State state, void* user, unsigned code, const TrackId* id);
  platform::DynamicLibrary module_;
  IDecoderHost* host_ = nullptr;
  std::mutex lock_;
  std::vector<HostEvent> events_;
};

TrackId idOf(int n);

// A WAVE file made by sox: `frames` frames of a tone at `rate` Hz.
std::string makeWave(const fixtures::TempDir& dir, const std::string& name, int rate, int bits, int channels,
                     int frames, int tone);
// Interleaved little-endian samples of outBits from ffmpeg's decode.
std::vector<std::uint8_t> referenceDecode(const std::string& path, int outBits);

// Pulls blocks from the host and interleaves what it wrote.
struct Pull {
  bool result;
  std::vector<std::uint8_t> interleaved;
};
Pull pullBlock(IDecoderHost& host, int channels, int outBits, int frames, std::uint8_t prefill = 0xEE);

}  // namespace hosttest
