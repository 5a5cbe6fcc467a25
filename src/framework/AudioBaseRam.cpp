// SPDX-License-Identifier: GPL-3.0-or-later
// Expand-to-RAM side of AudioBase: loading a whole track into the store on the
// read thread, and delivering blocks from it.
#include <algorithm>

#include "contract/PluginType.h"
#include "framework/AudioBase.h"
#include "framework/PluginMemObjContainer.h"
#include "samples/PcmSpread.h"

namespace {
bool isPcmDepth(int bits) { return bits == 16 || bits == 24 || bits == 32; }
bool isSourceDepth(int bits) { return bits == 8 || isPcmDepth(bits); }
}  // namespace

bool AudioBase::createBufferDataUseRAM(unsigned char** channelBuffers, int, int outChannels, int frameCount,
                                       int outBits, bool pcmOutput) {
  const int bits = info.bitsPerSample;
  if (!isSourceDepth(bits) || !isPcmDepth(outBits) || !pcmOutput) {
    reportError(ErrorCodes::UnsupportedFormat);
    return false;
  }
  if (frameCount <= 0) return true;
  if (isPaused()) {
    fillSilence(channelBuffers, outChannels, 0, frameCount, outBits);
    return true;
  }
  {
    std::lock_guard<std::mutex> guard(seekLock);
    if (seekRequested) {
      ramStore.setReadPosition(seekFraction);
      seekRequested = false;
    }
  }
  bool allSilent = false;
  const int blanks = deliverIntroBlank(channelBuffers, outChannels, 0, frameCount, outBits, allSilent);
  if (allSilent) return true;

  const int bytesIn = bits / 8;
  const std::uint64_t frameBytes = static_cast<std::uint64_t>(bytesIn) * info.channels;
  std::uint64_t seconds = 0;
  bool atEnd = frameBytes == 0;
  if (!atEnd) {
    std::lock_guard<std::mutex> guard(ramStore.lock());
    const std::uint64_t available = ramStore.remainingBytesLocked() / frameBytes;
    const auto frames = static_cast<int>(std::min<std::uint64_t>(frameCount - blanks, available));
    std::uint8_t* buffer = frames > 0 ? scratch(static_cast<std::size_t>(frames * frameBytes)) : nullptr;
    if (frames > 0 && buffer == nullptr) {
      reportError(ErrorCodes::OutOfMemory);
      return false;
    }
    if (frames <= 0 || ramStore.readAt(buffer, frames * frameBytes) == nullptr) {
      atEnd = true;
    } else {
      samples::spreadFrames(buffer, frames, info.channels, bytesIn, channelBuffers, outChannels, blanks, outBits / 8);
      ramStore.advanceReadPosition(frames * frameBytes);
      seconds = ramStore.currentSecondsLocked();
    }
  }
  if (atEnd) {
    // The rest of the block stays as the caller gave it (zero-filled).
    if (!endReported) {
      sendEvent(0, TrackFinished);
      endReported = true;
      startFraction.store(0.0);
    }
    return true;
  }
  endReported = false;
  reportPosition(seconds);
  return true;
}

void AudioBase::reportRamLoad(std::uint64_t loadedBytes, bool completed) {
  if (callback == nullptr) return;
  std::uint64_t bits = info.bitsPerSample;
  if (PluginType::isDsd(pluginType) && bits == 24) bits = 16;
  const std::uint64_t bytesPerSecond = static_cast<std::uint64_t>(info.sampleRate) * info.channels * bits / 8;
  if (bytesPerSecond == 0) return;
  const std::uint64_t at = loadedBytes + startOffsetBytes.load();
  const std::uint64_t seconds = (at > rangeStartBytes ? at - rangeStartBytes : 0) / bytesPerSecond;
  sendEvent(seconds, completed ? RamLoadCompleted : RamLoadProgress);
}

bool AudioBase::cancelledBeforeLoad() {
  // Pause before the load starts is the player's way to cancel it.
  std::lock_guard<PriorityMutex> guard(pauseLock);
  if (!paused) return false;
  paused = false;
  if (thread) thread->setFinished(true);
  return true;
}

bool AudioBase::loadToRam(RamReader& reader) {
  if (cancelledBeforeLoad()) return true;
  reportRamLoad(0, false);
  // Every way out ends the load with RamLoadCompleted or RamLoadStopped, so a waiting player never hangs.
  auto stopped = [this](ErrorCode code) {
    if (code != 0) reportError(code);
    sendEvent(0, RamLoadStopped);
    if (thread) thread->setFinished(true);
    return false;
  };
  if (!file.isOpen()) return stopped(ErrorCodes::FileOpenFailed);
  RamPlan plan;
  if (!reader.plan(plan)) return stopped(0);
  startOffsetBytes.store(plan.start);
  if (plan.total != 0) loadProgress.setMaxValue(plan.total);
  const ErrorCode allocation = ramStore.allocate(plan.reserve, info.channels, info.sampleRate, plan.sampleBytes);
  if (allocation != 0) return stopped(allocation);
  if (!reader.begin(plan)) return stopped(0);
  // A gated range is loaded whole: the store holds the range and no more.
  gateAt_ = 0;
  gateFrom_ = rangeFirst_;
  gateFresh_ = true;

  std::uint64_t done = 0;
  bool completed = false;
  while (!(thread && thread->isStopRequested())) {
    const RamPiece piece = reader.next(plan.total > done ? plan.total - done : 0);
    if (piece.step == RamPiece::Step::Failed) break;
    bool newSecond = false;
    std::size_t from = 0;
    std::size_t count = 0;
    gate(piece.bytes, from, count);
    if (count > 0 && !ramStore.write(piece.data + from, count, newSecond)) {
      reportError(ErrorCodes::RamAllocFailed);
      break;
    }
    done += piece.units;
    // Data that ran out early end the load as they are, without a progress report.
    if (newSecond && piece.step != RamPiece::Step::Ended) {
      loadProgress.update(done);
      reportRamLoad(done, false);
    }
    if (piece.step != RamPiece::Step::More || rangeDone()) {
      completed = true;
      break;
    }
  }
  if (completed) {
    loadProgress.setProgress(100.0);
    reportRamLoad(done, true);
  } else {
    sendEvent(0, RamLoadStopped);
  }
  if (thread) thread->setFinished(true);
  return true;
}

bool AudioBase::loadFileDataToRam(std::uint64_t startAlignment) {
  // The data region as it is in the file, through readChunk.
  class FileReader final : public RamReader {
   public:
    FileReader(AudioBase& base, std::uint64_t alignment) : base_(base), alignment_(alignment) {}
    bool plan(RamPlan& plan) override {
      plan.start = std::min(base_.dataPositionFor(base_.startFraction.load(), alignment_), base_.dataSize);
      plan.reserve = base_.dataSize - plan.start;
      plan.total = plan.reserve;
      plan.sampleBytes = base_.info.bitsPerSample / 8u;
      return true;
    }
    bool begin(const RamPlan& plan) override {
      if (base_.workBuffer == nullptr || base_.rawBuffer == nullptr) {
        base_.reportError(ErrorCodes::OutOfMemory);
        return false;
      }
      if (!base_.file.seek(base_.dataOffset + plan.start)) {
        base_.reportError(ErrorCodes::SeekFailed);
        return false;
      }
      return true;
    }
    RamPiece next(std::uint64_t left) override {
      const auto chunk =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, PluginMemObjContainer::kWorkBufferBytes));
      if (chunk == 0) return RamPiece::none(RamPiece::Step::Last);
      const std::size_t got = base_.readChunk(base_.workBuffer, chunk);
      // The file ends early: what it held is the track, as in streaming.
      const auto step =
          got < chunk ? RamPiece::Step::Ended : (got == left ? RamPiece::Step::Last : RamPiece::Step::More);
      return {base_.workBuffer, got, got, step};
    }

   private:
    AudioBase& base_;
    std::uint64_t alignment_;
  };
  FileReader reader(*this, startAlignment);
  return loadToRam(reader);
}
