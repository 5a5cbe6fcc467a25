// Expand-to-RAM side of AudioBase: loading a whole track into the store on the
// read thread, and delivering blocks from it.
#include <algorithm>

#include "contract/PluginType.h"
#include "framework/AudioBase.h"
#include "framework/PluginMemObjContainer.h"
#include "framework/SampleSpread.h"

namespace {
bool isPcmDepth(int bits) { return bits == 16 || bits == 24 || bits == 32; }
}  // namespace

bool AudioBase::createBufferDataUseRAM(unsigned char** channelBuffers, int, int outChannels, int frameCount,
                                       int outBits, bool pcmOutput) {
  const int bits = info.bitsPerSample;
  if (!isPcmDepth(bits) || !isPcmDepth(outBits) || !pcmOutput) {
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
  const std::uint64_t seconds = (loadedBytes + startOffsetBytes.load()) / bytesPerSecond;
  sendEvent(seconds, completed ? RamLoadCompleted : RamLoadProgress);
}

bool AudioBase::loadFileDataToRam(std::uint64_t startAlignment) {
  {
    // Pause before the load starts is the player's way to cancel it.
    std::lock_guard<std::mutex> guard(pauseLock);
    if (paused) {
      paused = false;
      if (thread) thread->setFinished(true);
      return true;
    }
  }
  reportRamLoad(0, false);
  if (!file.isOpen()) {
    reportError(ErrorCodes::FileOpenFailed);
    sendEvent(0, RamLoadStopped);
    return false;
  }
  const std::uint64_t start = std::min(dataPositionFor(startFraction.load(), startAlignment), dataSize);
  startOffsetBytes.store(start);
  const std::uint64_t remaining = dataSize - start;
  if (remaining != 0) loadProgress.setMaxValue(remaining);

  const ErrorCode allocation = ramStore.allocate(remaining, info.channels, info.sampleRate, info.bitsPerSample / 8);
  if (allocation != 0) {
    reportError(allocation);
    sendEvent(0, RamLoadStopped);
    return false;
  }
  if (workBuffer == nullptr || rawBuffer == nullptr) {
    reportError(ErrorCodes::OutOfMemory);
    sendEvent(0, RamLoadStopped);
    return false;
  }
  if (!file.seek(dataOffset + start)) {
    reportError(ErrorCodes::SeekFailed);
    sendEvent(0, RamLoadStopped);
    return false;
  }

  std::uint64_t done = 0;
  bool completed = remaining == 0;
  while (done < remaining && !(thread && thread->isStopRequested())) {
    const auto chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(remaining - done, PluginMemObjContainer::kWorkBufferBytes));
    const std::size_t got = readChunk(workBuffer, chunk);
    bool newSecond = false;
    if (got > 0 && !ramStore.write(workBuffer, got, newSecond)) {
      reportError(ErrorCodes::RamAllocFailed);
      break;
    }
    done += got;
    if (got < chunk) {
      // The file ends early: what it held is the track, as in streaming.
      completed = true;
      reportRamLoad(done, true);
      break;
    }
    if (newSecond) {
      loadProgress.setProgress(static_cast<double>(done) * 100.0 / static_cast<double>(remaining));
      reportRamLoad(done, false);
    }
    if (done == remaining) {
      completed = true;
      loadProgress.setProgress(100.0);
      reportRamLoad(done, true);
    }
  }
  if (!completed) {
    sendEvent(0, RamLoadStopped);
  } else if (remaining == 0) {
    reportRamLoad(0, true);
  }
  if (thread) thread->setFinished(true);
  return true;
}
