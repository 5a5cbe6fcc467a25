// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "contract/IDecoderHost.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tools/probe/OutputWriter.h"
#include "tools/probe/ProbeOptions.h"

namespace probe {

// Files played through the real decoder host module the way the output
// engine drives it: the next file prepared on each PreloadRequest, blocks
// pulled until NoMoreTracks, output switched on again after a
// RestartRequired (as after reopening the device). Every event is printed.
class HostSession {
 public:
  explicit HostSession(std::FILE* events);
  ~HostSession();
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  // Loads DecoderHost.so from the program's folder; false when it cannot.
  bool load(const std::string& folder);
  // True when every file was delivered to its end without an Error event.
  bool run(const ProbeOptions& options, OutputWriter& out);

 private:
  struct Event {
    std::uint64_t value;
    State state;
    unsigned code;
    int track;  // 1-based file number, 0 for none
  };
  struct Format {
    int channels = 0;
    int outBits = 0;
    bool pcmOutput = true;
    int bytesPerSample = 0;
    int samplesPerUnit = 1;
    int block = 0;
  };

  static void callback(std::uint64_t value, State state, void* user, unsigned code, const TrackId* id);
  std::vector<Event> takeEvents();
  bool formatOfCurrent(const ProbeOptions& options, Format& format);
  bool prepareFile(const ProbeOptions& options, std::size_t index);
  bool runStreaming(const ProbeOptions& options, OutputWriter& out);
  bool runFromRam(const ProbeOptions& options, OutputWriter& out);

  std::FILE* eventsOut_;
  platform::DynamicLibrary module_;
  IDecoderHost* host_ = nullptr;
  std::mutex lock_;
  std::deque<Event> pending_;
  int errors_ = 0;
  unsigned lastError_ = 0;  // the code a refused file is named with
};

const char* stateName(State state);

}  // namespace probe
