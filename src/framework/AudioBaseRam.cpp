// SPDX-License-Identifier: GPL-3.0-or-later
// Expand-to-RAM side of AudioBase: loading a whole track into the store on the
// read thread, and delivering blocks from it.
#include <algorithm>

#include "contract/PluginType.h"
#include "framework/AudioBase.h"
#include "framework/PluginMemObjContainer.h"

bool AudioBase::createBufferDataUseRAM(unsigned char** channelBuffers, int bytesPerPlane, int outChannels,
                                       int frameCount, int outBits, bool pcmOutput) {
  // The store feeds the queue as the file does when streaming, so a block from
  // RAM is a streamed block from offset 0; the rest stays as the caller gave it.
  // A request for no frames only checks the format, reporting a refusal.
  if (createBufferData(channelBuffers, bytesPerPlane, outChannels, 0, 0, outBits, pcmOutput) < 0) return false;
  int produced = 0;
  while (produced < frameCount) {
    // The end is told by the next call, one that delivers nothing.
    if (produced > 0 && ring != nullptr && ring->isDrained()) break;
    const int n = createBufferData(channelBuffers, bytesPerPlane, outChannels, produced, frameCount - produced, outBits,
                                   pcmOutput);
    // The end of the track, or nothing in time: the rest stays as it is.
    if (n <= 0) return true;
    produced += n;
  }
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
  if (cancelledBeforeLoad()) {
    if (ring != nullptr) ring->markEnd();
    return true;
  }
  reportRamLoad(0, false);
  // Every way out ends the load with RamLoadCompleted or RamLoadStopped, so a
  // waiting player never hangs, and marks the end of the queue, so delivery
  // never waits for data that cannot come.
  auto stopped = [this](ErrorCode code) {
    if (code != 0) reportError(code);
    sendEvent(0, RamLoadStopped);
    if (ring != nullptr) ring->markEnd();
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
  } else {
    sendEvent(0, RamLoadStopped);
  }
  // What was loaded stays playable, also after a failure.
  if (!(thread && thread->isStopRequested())) {
    playFromStore(plan.start, plan.sampleBytes * info.channels, completed, done);
  } else if (ring != nullptr) {
    ring->markEnd();
  }
  if (thread) thread->setFinished(true);
  return true;
}

void AudioBase::playFromStore(std::uint64_t storeStart, std::uint64_t frameBytes, bool announce, std::uint64_t loaded) {
  bool announced = !announce;
  // Completion is told once the queue is primed: the device the player starts
  // on it then finds data at once, whatever its clock.
  auto announceLoaded = [&] {
    if (!announced) reportRamLoad(loaded, true);
    announced = true;
  };
  if (ring == nullptr || workBuffer == nullptr) {
    announceLoaded();
    return;
  }
  if (thread) thread->setListener(ring);
  const std::uint64_t frame = std::max<std::uint64_t>(frameBytes, 1);
  const std::uint64_t maxChunk = std::max<std::uint64_t>(PluginMemObjContainer::kWorkBufferBytes / frame * frame, 1);
  for (;;) {
    const int state = readState();
    if (state == 2) break;
    if (state == 1) continue;
    {
      std::lock_guard<std::mutex> guard(seekLock);
      if (seekRequested) {
        ramStore.setReadPosition(seekFraction);
        startOffsetBytes.store(storeStart + ramStore.readPosition());
        ring->reset();
        seekRequested = false;
      }
    }
    const std::uint64_t left = std::min(ramStore.remainingBytes(), maxChunk);
    if (left == 0) {
      ring->markEnd();
      announceLoaded();
      setReadingSuspended(true);
      continue;
    }
    const auto chunk = static_cast<std::uint32_t>(left);
    if (ring->capacity() - ring->used() < chunk) announceLoaded();
    if (ring->waitForSpace(chunk) == 1) break;
    {
      std::lock_guard<std::mutex> guard(ramStore.lock());
      if (ramStore.readAt(workBuffer, chunk) == nullptr) continue;
      ramStore.advanceReadPosition(chunk);
    }
    ring->write(workBuffer, chunk);
  }
  ring->markEnd();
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
      // The file ends early: what it held plays, the rest is reported missing.
      if (got < chunk) base_.reportMissingData(left - got);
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
