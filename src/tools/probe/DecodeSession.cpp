// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/probe/DecodeSession.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "contract/PluginType.h"
#include "framework/PreparePlayback.h"
#include "framework/RamExpandBuffer.h"
#include "platform/cli/ProgressLine.h"
#include "tools/probe/RamBlocks.h"

namespace probe {
namespace {

using Planes = std::vector<std::vector<std::uint8_t>>;

// Raw pointers into each plane, for the decoder's pointer-array call. They stay valid because the
// planes are never resized after this.
std::vector<std::uint8_t*> pointersTo(Planes& planes) {
  std::vector<std::uint8_t*> out;
  for (auto& p : planes) out.push_back(p.data());
  return out;
}

// A read thread that stopped without marking the end would leave delivery
// waiting forever; this long without progress ends the decode.
constexpr auto kStallLimit = std::chrono::seconds(20);

}  // namespace

DecodeSession::DecodeSession(const PluginTable& plugins, EventSink& events) : plugins_(plugins), events_(events) {}

// The read thread is stopped before the decoder is released, so it cannot keep running on a
// destroyed object. container_ is declared before decoder_ and so outlives it.
DecodeSession::~DecodeSession() {
  if (decoder_) decoder_->stopThread();
  decoder_.reset();
}

bool DecodeSession::prepare(const ProbeOptions& o) {
  decoder_ = plugins_.createFor(o.file);
  if (!decoder_) {
    printError(PlayerErrors::NotPlayable, o.file);
    return false;
  }
  IAudioBase& d = *decoder_;
  const char* path = o.file.c_str();
  d.setCallback(&EventSink::callback, &events_);
  // RAM expansion and its ceiling must be set before preparation, because preparePlayback works on
  // this configured decoder.
  d.setExpandToRAM(o.ram);
  d.setRAMMaxSize(RamExpandBuffer::kDefaultCeiling);
  PreparedStream stream;
  // A refused file returns false without a message here. Any error reaches events_ through the
  // callback set above.
  if (!preparePlayback(d, path, stream)) return false;
  info_ = stream.info;
  tags_ = stream.tags;
  dataOffset_ = stream.dataOffset;
  dataSize_ = stream.dataSize;
  if (!chooseRequest(o)) return false;
  // container_ is handed over only once the request is fixed; the start position follows it.
  d.setMemoryObject(&container_);
  d.setStartPos(o.start);
  return true;
}

bool DecodeSession::chooseRequest(const ProbeOptions& o) {
  channels_ = info_.channels;
  // With no channels there are no planes to allocate, so the file is refused.
  if (channels_ <= 0) return false;
  Request r;
  // Native DSD is one bit with 8 frames packed into each output byte. The block is rounded down to
  // a multiple of 8 and is at least 8: --block 100 gives 96, --block 5 gives 8. The default of
  // 32768 frames is 4096 bytes per plane.
  if (PluginType::isDsd(decoder_->getPluginType()) && o.dsd.value_or(DsdMode::Native) == DsdMode::Native) {
    r.outBits = 1;
    r.pcmOutput = false;
    r.bytesPerSample = 1;
    r.samplesPerUnit = 8;
    r.block = o.block != 0 ? std::max(8, o.block / 8 * 8) : 4096 * 8;
  } else {
    const bool dop = PluginType::isDsd(decoder_->getPluginType());
    // DoP defaults to 24 bits and PCM defaults to the source's width. Any width other than 16, 24
    // or 32, such as 8 or 20, becomes 32. For example, a 24-bit source with no --bits gives 3
    // bytes per sample.
    r.outBits = o.bits != 0 ? o.bits : (dop ? 24 : info_.bitsPerSample);
    if (r.outBits != 16 && r.outBits != 24 && r.outBits != 32) r.outBits = 32;
    r.pcmOutput = true;
    r.bytesPerSample = r.outBits / 8;
    r.samplesPerUnit = 1;
    r.block = o.block != 0 ? o.block : 4096;
  }
  request_ = r;
  return true;
}

bool DecodeSession::run(const ProbeOptions& o, OutputWriter& out) {
  // The read thread is started here in both modes, before either loop pulls data.
  decoder_->runThread();
  return o.ram ? runFromRam(out, o) : runStreaming(out);
}

bool DecodeSession::runStreaming(OutputWriter& out) {
  // For example, a 4096-frame PCM block at 24 bits gives 12288 bytes per plane, and native DSD's
  // 32768 frames give 4096.
  const auto bytesPerPlane = static_cast<std::size_t>(request_.block / request_.samplesPerUnit) *
                             static_cast<std::size_t>(request_.bytesPerSample);
  Planes planes(static_cast<std::size_t>(channels_), std::vector<std::uint8_t>(bytesPerPlane));
  std::vector<std::uint8_t*> ptrs = pointersTo(planes);
  IThread* thread = decoder_->getThread();
  auto lastProgress = std::chrono::steady_clock::now();
  for (;;) {
    const int got = decoder_->createBufferData(ptrs.data(), static_cast<int>(bytesPerPlane), channels_, 0,
                                               request_.block, request_.outBits, request_.pcmOutput);
    // A negative count is the decoder's end of data.
    if (got < 0) break;
    if (got == 0) {
      // Nothing now: the read thread is behind, or gone without an end mark.
      const bool readerGone = thread == nullptr || !thread->isRunning();
      // Fails when the reader is gone, the buffer is empty and the buffer is not marked drained,
      // because no more data can come. It also fails after 20 seconds without a delivered block,
      // even while the reader still runs.
      if ((readerGone && container_.buffer.used() == 0 && !container_.buffer.isDrained()) ||
          std::chrono::steady_clock::now() - lastProgress > kStallLimit) {
        std::fprintf(stderr, "quelda-probe: the decoder stopped delivering before the end of the track\n");
        return false;
      }
      continue;
    }
    lastProgress = std::chrono::steady_clock::now();
    // got is in decoder units: 32768 native DSD frames become 4096 output bytes per plane.
    if (!out.write(planes, static_cast<std::size_t>(got / request_.samplesPerUnit), request_.bytesPerSample)) {
      std::fprintf(stderr, "quelda-probe: cannot write the output\n");
      return false;
    }
  }
  // Success needs a TrackFinished event. An end of data without one counts as failure.
  return events_.trackFinished() > 0;
}

bool DecodeSession::runFromRam(OutputWriter& out, const ProbeOptions& o) {
  IThread* thread = decoder_->getThread();
  // Loading a long track takes a while: a percentage on the terminal, or
  // plain lines with --verbose.
  ProgressLine progress(stderr, !o.quiet && !o.verbose && ::isatty(STDERR_FILENO) == 1);
  int shownPercent = -1;
  // Polls every 10 ms, so the percentage and the reader's state are rechecked between waits.
  while (!events_.waitForRamLoadEnd(std::chrono::milliseconds(10))) {
    if (info_.duration > 0 && (progress.terminal() || o.verbose)) {
      // For example, 90 seconds loaded of a 180-second track gives 50. The value is capped at 100
      // in case the loaded seconds run past the duration.
      const int percent =
          static_cast<int>(std::min(100.0, static_cast<double>(events_.ramLoadedSeconds()) * 100 / info_.duration));
      if (percent != shownPercent) {
        shownPercent = percent;
        if (o.verbose) {
          std::fprintf(stderr, "loading into RAM %d%%\n", percent);
        } else {
          progress.show("loading into RAM " + std::to_string(percent) + "%");
        }
      }
    }
    if (thread == nullptr || !thread->isRunning()) {
      // One last look: the end event may have come with the thread's end.
      if (events_.waitForRamLoadEnd(std::chrono::milliseconds(0))) break;
      progress.clear();
      std::fprintf(stderr, "quelda-probe: the load to memory ended without a result\n");
      return false;
    }
  }
  progress.clear();
  // If the load both stopped and completed, completion wins.
  if (events_.ramLoadStopped() && !events_.ramLoadCompleted()) return false;

  const std::size_t units = static_cast<std::size_t>(request_.block / request_.samplesPerUnit);
  const auto bytesPerPlane = units * static_cast<std::size_t>(request_.bytesPerSample);
  const int width = request_.bytesPerSample;
  // The callback is the only way blocks reach the file. A failed write prints a message and
  // returns false to RamBlocks.
  RamBlocks blocks(channels_, units, static_cast<std::size_t>(width),
                   [&](const RamBlocks::Planes& planes, std::size_t frames) {
                     if (out.write(planes, frames, width)) return true;
                     std::fprintf(stderr, "quelda-probe: cannot write the output\n");
                     return false;
                   });
  for (;;) {
    unsigned char** planes = blocks.prepare();
    // The count is taken before the call, so a track end raised during the call is seen right
    // after it.
    const int finishedBefore = events_.trackFinished();
    if (!decoder_->createBufferDataUseRAM(planes, static_cast<int>(bytesPerPlane), blocks.outChannels(), request_.block,
                                          request_.outBits, request_.pcmOutput)) {
      return false;
    }
    // At the track's end, the result of blocks.finish() decides success.
    if (events_.trackFinished() != finishedBefore) return blocks.finish();
    if (!blocks.took()) return false;
    // A decoder that neither delivers nor finishes would keep us here for ever.
    if (blocks.emptyCalls() > 1000) {
      std::fprintf(stderr, "quelda-probe: the decoder stopped delivering before the end of the track\n");
      return false;
    }
  }
}

}  // namespace probe
