// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "contract/AudioInfo.h"
#include "contract/AudioTagInfo.h"
#include "framework/PluginMemObjContainer.h"
#include "tools/probe/EventSink.h"
#include "tools/probe/OutputWriter.h"
#include "tools/probe/PluginTable.h"
#include "tools/probe/ProbeOptions.h"

namespace probe {

// One file prepared and pulled to its end the way the decoder host drives a
// decoder object, with a buffer set of its own.
class DecodeSession {
 public:
  DecodeSession(const PluginTable& plugins, EventSink& events);
  ~DecodeSession();
  DecodeSession(const DecodeSession&) = delete;
  DecodeSession& operator=(const DecodeSession&) = delete;

  // Creates the decoder and runs the preparation sequence; false on any failure.
  bool prepare(const ProbeOptions& options);
  // Pulls blocks until the end of the track into out; true when the track was
  // delivered to its end.
  bool run(const ProbeOptions& options, OutputWriter& out);

 private:
  struct Request {
    int outBits = 0;
    bool pcmOutput = true;
    int bytesPerSample = 0;  // in the output file; 1 for native DSD
    int samplesPerUnit = 1;  // frames the decoder counts per output sample (8 for native DSD)
    int block = 0;           // frames per call, in the decoder's units
  };
  bool chooseRequest(const ProbeOptions& options);
  bool runStreaming(OutputWriter& out);
  bool runFromRam(OutputWriter& out, const ProbeOptions& options);

  const PluginTable& plugins_;
  EventSink& events_;
  PluginMemObjContainer container_;
  DecoderPtr decoder_;  // after the container: it goes first
  audioInfo_t info_{};
  audioTagInfo_t tags_;
  std::uint64_t dataOffset_ = 0;
  std::uint64_t dataSize_ = 0;
  Request request_;
  int channels_ = 0;
};

}  // namespace probe
