#include "plugins/common/dsd/DsdBlockOutput.h"

#include <algorithm>
#include <new>

#include "plugins/common/dsd/DsdTransforms.h"

namespace {
bool isDopWidth(int bits) { return bits == 16 || bits == 24 || bits == 32; }
}  // namespace

int DsdBlockOutput::createBufferData(unsigned char** channelBuffers, int, int outChannels, int frameOffset,
                                     int frameCount, int outBits, bool pcmOutput) {
  const bool native = outBits == 1 && !pcmOutput;
  if (!native && !(isDopWidth(outBits) && pcmOutput)) {
    reportError(ErrorCodes::UnsupportedFormat);
    return -1;
  }
  if (frameCount <= 0 || frameOffset < 0 || info.channels == 0) return 0;
  return native ? deliverNative(channelBuffers, outChannels, frameOffset, frameCount)
                : deliverDop(channelBuffers, outChannels, frameOffset, frameCount, outBits / 8);
}

bool DsdBlockOutput::silenceRequested() {
  if (isPaused()) return true;
  // Taking the lock waits for a seek being carried out on the read thread.
  std::lock_guard<std::mutex> guard(seekLock);
  return seekRequested;
}

int DsdBlockOutput::deliverNative(unsigned char** buffers, int outChannels, int frameOffset, int frameCount) {
  const int channels = info.channels;
  int startByte = frameOffset / 8;
  int bytes = frameCount / 8;
  if (silenceRequested()) {
    dsd::fillNativeSilence(buffers, channels, outChannels, startByte, bytes);
    return frameCount;
  }
  int delivered = 0;
  const std::int64_t pending = introBlank.load();
  if (pending > 0) {
    if (bytes <= pending) {
      dsd::fillNativeSilence(buffers, channels, outChannels, startByte, bytes);
      introBlank.store(pending - bytes);
      return bytes * 8;
    }
    const int blank = static_cast<int>(pending);
    dsd::fillNativeSilence(buffers, channels, outChannels, startByte, blank);
    introBlank.store(0);
    delivered = blank * 8;
    startByte += blank;
    bytes -= blank;
  }
  if (ring == nullptr) return 0;
  if (ring->isDrained()) return finishTrack();
  endReported = false;
  // The end can be marked between the drained test and this wait.
  if (ring->waitForData() == 2) return finishTrack();

  const std::size_t wanted = static_cast<std::size_t>(bytes) * static_cast<std::size_t>(channels);
  std::uint8_t* stream = scratch(wanted);
  if (stream == nullptr) {
    reportError(ErrorCodes::OutOfMemory);
    return 0;
  }
  std::uint32_t got = 0;
  {
    std::lock_guard<PriorityMutex> guard(ring->lock());
    got = ring->read(stream, static_cast<std::uint32_t>(wanted));
  }
  // A partial stream frame at the very end is consumed but not written.
  const int frames = static_cast<int>(got / static_cast<std::uint32_t>(channels));
  dsd::spreadNative(stream, frames, channels, buffers, outChannels, startByte);
  std::uint64_t played = 0;
  {
    std::lock_guard<std::mutex> guard(playedLock);
    playedBytes += got;
    played = playedBytes;
  }
  if (info.bytesPerSecond != 0) sendPosition((played + startOffsetBytes.load()) / info.bytesPerSecond);
  return delivered + frames * 8;
}

int DsdBlockOutput::deliverDop(unsigned char** buffers, int outChannels, int frameOffset, int frameCount,
                               int bytesOut) {
  const int channels = info.channels;
  if (silenceRequested()) {
    dsd::fillDopSilence(buffers, channels, outChannels, frameOffset, frameCount, bytesOut);
    return frameCount;
  }
  int blanks = 0;
  const std::int64_t pending = introBlank.load();
  if (pending > 0) {
    if (frameCount <= pending) {
      dsd::fillDopSilence(buffers, channels, outChannels, frameOffset, frameCount, bytesOut);
      introBlank.store(pending - frameCount);
      return frameCount;
    }
    blanks = static_cast<int>(pending);
    dsd::fillDopSilence(buffers, channels, outChannels, frameOffset, blanks, bytesOut);
    introBlank.store(0);
  }
  if (ring == nullptr) return 0;
  if (ring->isDrained()) return finishTrack();
  endReported = false;
  // The end can be marked between the drained test and this wait.
  if (ring->waitForData() == 2) return finishTrack();

  const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
  const std::size_t wanted = static_cast<std::size_t>(frameCount - blanks) * frameBytes;
  std::uint8_t* stream = scratch(wanted);
  if (stream == nullptr) {
    reportError(ErrorCodes::OutOfMemory);
    return 0;
  }
  std::uint32_t got = 0;
  {
    std::lock_guard<PriorityMutex> guard(ring->lock());
    got = ring->read(stream, static_cast<std::uint32_t>(wanted));
  }
  const int frames = static_cast<int>(got / frameBytes);
  dsd::packDop(stream, frames, channels, buffers, outChannels, frameOffset + blanks, bytesOut);
  std::uint64_t played = 0;
  {
    std::lock_guard<std::mutex> guard(playedLock);
    playedBytes += got;
    played = playedBytes;
  }
  if (info.bytesPerSecond != 0) sendPosition((played + startOffsetBytes.load()) / info.bytesPerSecond);
  return blanks + frames;
}

bool DsdBlockOutput::createBufferDataUseRAM(unsigned char** channelBuffers, int, int outChannels, int frameCount,
                                            int outBits, bool pcmOutput) {
  const bool native = outBits == 1 && !pcmOutput;
  if (!native && !(isDopWidth(outBits) && pcmOutput)) {
    reportError(ErrorCodes::UnsupportedFormat);
    return false;
  }
  const int channels = info.channels;
  if (frameCount <= 0 || channels == 0) return true;
  const int bytesOut = outBits / 8;
  // Output units of this request: stream bytes per channel, or DoP frames.
  const int units = native ? frameCount / 8 : frameCount;
  auto silence = [&](int count) {
    if (native) {
      dsd::fillNativeSilence(channelBuffers, channels, outChannels, 0, count);
    } else {
      dsd::fillDopSilence(channelBuffers, channels, outChannels, 0, count, bytesOut);
    }
  };
  if (isPaused()) {
    silence(units);
    return true;
  }
  {
    std::lock_guard<std::mutex> guard(seekLock);
    if (seekRequested) {
      ramStore.setReadPosition(seekFraction);
      seekRequested = false;
    }
  }
  const std::int64_t pending = introBlank.load();
  if (pending > 0) {
    silence(units);
    introBlank.store(std::max<std::int64_t>(0, pending - units));
    return true;
  }

  const std::size_t unitBytes = static_cast<std::size_t>(channels) * (native ? 1 : 2);
  bool atEnd = false;
  std::uint64_t seconds = 0;
  {
    std::lock_guard<std::mutex> guard(ramStore.lock());
    const std::uint64_t remaining = ramStore.remainingBytesLocked();
    if (remaining == 0) {
      atEnd = true;
    } else {
      const auto count =
          static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(units), remaining / unitBytes));
      if (count == 0) {
        // Less than one unit left: it can never be played, so the track ends here.
        ramStore.advanceReadPosition(remaining);
        return true;
      }
      const std::size_t bytes = static_cast<std::size_t>(count) * unitBytes;
      std::uint8_t* stream = scratch(bytes);
      if (stream == nullptr) {
        reportError(ErrorCodes::OutOfMemory);
        return true;
      }
      if (ramStore.readAt(stream, bytes) == nullptr) {
        atEnd = true;
      } else {
        if (native) {
          dsd::spreadNative(stream, count, channels, channelBuffers, outChannels, 0);
        } else {
          dsd::packDop(stream, count, channels, channelBuffers, outChannels, 0, bytesOut);
        }
        ramStore.advanceReadPosition(bytes);
        seconds = ramStore.currentSecondsLocked();
      }
    }
  }
  if (atEnd) {
    sendEvent(0, TrackFinished);
    startFraction.store(0.0);
    return true;
  }
  sendPosition(seconds);
  return true;
}

void DsdBlockOutput::sendPosition(std::uint64_t seconds) {
  if (callback == nullptr) return;
  if (lastSecondsValid && seconds == lastSeconds.load()) return;
  lastSeconds.store(seconds);
  lastSecondsValid = true;
  sendEvent(seconds, PlayTime);
}

std::uint8_t* DsdBlockOutput::scratch(std::size_t bytes) {
  if (scratch_.size() < bytes) {
    try {
      scratch_.resize(bytes);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return scratch_.data();
}

bool DsdBlockOutput::allocateRamStream(std::uint64_t bytes) {
  const ErrorCode code = ramStore.allocate(bytes, info.channels, info.sampleRate, 2);
  if (code != 0) {
    reportError(code);
    sendEvent(0, RamLoadStopped);
    return false;
  }
  return true;
}

bool DsdBlockOutput::appendRamStream(const std::uint8_t* data, std::size_t n, std::uint64_t done, std::uint64_t start) {
  bool newSecond = false;
  if (n > 0 && !ramStore.write(data, n, newSecond)) {
    reportError(ErrorCodes::RamAllocFailed);
    return false;
  }
  if (newSecond) {
    const std::uint64_t maximum = loadProgress.maxValue();
    if (maximum != 0) loadProgress.setProgress(static_cast<double>(done) * 100.0 / static_cast<double>(maximum));
    sendEvent(secondsAt(start + done), RamLoadProgress);
  }
  return true;
}

std::uint64_t DsdBlockOutput::secondsAt(std::uint64_t bytes) const {
  return info.bytesPerSecond == 0 ? 0 : bytes / info.bytesPerSecond;
}
