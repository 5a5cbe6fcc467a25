// SPDX-License-Identifier: GPL-3.0-or-later
// Filling device blocks from the current track, joining the next one into
// the same block when its format allows.
#include <array>
#include <chrono>
#include <cstdint>

#include "host/BlankPattern.h"
#include "host/DecoderHost.h"
#include "samples/DopPacking.h"

namespace {
// One byte per channel, for the widest DSD layout a device takes.
constexpr std::size_t kDopCarryCapacity = 32;
}  // namespace

class DecoderHost::FillMark {
 public:
  explicit FillMark(DecoderHost& host) : host_(host) { host_.fillEpoch_.fetch_add(1); }
  ~FillMark() {
    host_.fillEpoch_.fetch_add(1);
    host_.fillEnded_.bump();
  }
  FillMark(const FillMark&) = delete;
  FillMark& operator=(const FillMark&) = delete;

 private:
  DecoderHost& host_;
};

bool DecoderHost::createBufferData(unsigned char** channelBuffers, int bytesPerPlane, int outChannels, int frameCount,
                                   int outBits, bool pcmOutput) {
  // Entries are borrowed, never owned here: one taken out of the list
  // meanwhile is deleted on the control side once this fill has ended.
  const FillMark mark(*this);
  // Silence follows the device's actual mode, which the request tells: a
  // device that refused native DSD carries DSD as DoP, and its converter
  // must keep seeing markers.
  const bool deviceNative = !pcmOutput;
  if (!outputable.load()) {
    host::setBlankToBuffer(channelBuffers, outChannels, outBits, 0, frameCount, currentIsDSD.load(), deviceNative);
    return false;
  }
  PreloadEntry* entry = nullptr;
  {
    std::lock_guard<PriorityMutex> guard(listLock);
    entry = frontLocked();
    if (entry == nullptr) return false;
    currentIsDSD.store(entry->isDSD);
  }
  int produced = 0;
  int remaining = frameCount;
  bool removedIsDSD = false;
  bool removedDsdNative = false;
  while (remaining > 0) {
    const int n = entry->decoder->createBufferData(channelBuffers, bytesPerPlane, outChannels, produced, remaining,
                                                   outBits, pcmOutput);
    if (n == 0) {
      // No data in time. Unless the track was taken away meanwhile (a stop),
      // the rest of the period is silence and the next fill resumes where the
      // data stopped: nothing skipped, nothing repeated.
      {
        std::lock_guard<PriorityMutex> guard(listLock);
        if (frontLocked() != entry) return false;
      }
      host::setBlankToBuffer(channelBuffers, outChannels, outBits, produced, remaining, entry->isDSD, deviceNative);
      underruns.fetch_add(1);
      return true;
    }
    if (n > 0) {
      produced += n;
      remaining -= n;
      continue;
    }
    // The track is finished (or cannot serve this request): drop it. The
    // control side takes it out of the list at its next call.
    PreloadEntry* next = nullptr;
    const TrackId finishedId = entry->id;
    const audioInfo_t finishedInfo = entry->info;
    {
      std::lock_guard<PriorityMutex> guard(listLock);
      PreloadEntry* front = frontLocked();
      if (front == nullptr) return false;
      // A control call may already have taken it out of the list.
      if (front == entry) {
        entry->finished = true;
        entry->finishedInFill = fillEpoch_.load();
      }
      next = frontLocked();
      removedIsDSD = entry->isDSD;
      removedDsdNative = entry->dsdNative;
    }
    // Half a DoP frame left by an odd-length track goes on into the next one
    // when they join; at a real end it is padded out with silence.
    std::array<std::uint8_t, kDopCarryCapacity> carry{};
    const int carried =
        removedIsDSD && pcmOutput ? entry->decoder->takeDopCarry(carry.data(), static_cast<int>(carry.size())) : 0;
    auto flushCarry = [&] {
      if (carried > 0 && remaining > 0) {
        dsd::packDopFinalHalf(carry.data(), carried, channelBuffers, outChannels, produced, outBits / 8);
        ++produced;
        --remaining;
      }
    };
    const bool mayWait = !next && fillMayWait.load();
    if (mayWait) {
      // Nothing of the finished track is read from here on: its buffer set is
      // free for the successor this fill is about to wait for. Held, the
      // control side would wait for this fill, and this fill for it.
      std::lock_guard<PriorityMutex> guard(listLock);
      if (entry->finished && entry->finishedInFill == fillEpoch_.load()) entry->finishedInFill = 0;
    }
    send(PreloadRequest, next ? &next->id : nullptr);
    if (mayWait) next = awaitPreparedEntry();
    if (!next) {
      flushCarry();
      if (remaining > 0) {
        host::setBlankToBuffer(channelBuffers, outChannels, outBits, produced, remaining, removedIsDSD, deviceNative);
      }
      // Ran dry. A track prepared from now on must not start inside a device
      // session set up for the last one: the player decides, knowing the order.
      outputable.store(false);
      send(NoMoreTracks, &finishedId);
      return true;
    }

    bool join = false;
    {
      std::lock_guard<PriorityMutex> guard(listLock);
      join = sameStream(finishedInfo, removedIsDSD, *next);
      const bool native = dsdOutput.load() == DsdOutput::Native;
      if (removedIsDSD) join = join && removedDsdNative == native;
      next->dsdNative = native;
      currentIsDSD.store(next->isDSD);
    }
    if (join) {
      // An entry prepared after its predecessor left the list was given the
      // lead-in of a session's first track; joined, it has none.
      next->decoder->setIntroBlankSize(0);
      if (carried > 0) next->decoder->setDopCarry(carry.data(), carried);
      send(NextTrackStarted, &next->id);
      entry = next;
      continue;
    }
    flushCarry();
    if (remaining > 0) {
      host::setBlankToBuffer(channelBuffers, outChannels, outBits, produced, remaining, removedIsDSD, deviceNative);
    }
    currentIsDSD.store(removedIsDSD);
    send(RestartRequired, &next->id);
    outputable.store(false);
    next->decoder->setIntroBlankSize(introBlankFor(next->info.sampleRate));
    return true;
  }
  return true;
}

PreloadEntry* DecoderHost::awaitPreparedEntry() {
  // Only on a clock that waits for its source; the bound keeps a stalled
  // control side from holding the device thread for ever.
  constexpr auto kLongestWait = std::chrono::seconds(5);
  std::unique_lock<PriorityMutex> guard(listLock);
  const std::uint64_t stops = stopCount;
  entriesChanged.wait_for(guard, kLongestWait,
                          [&] { return frontLocked() != nullptr || stopCount != stops || successorRefused; });
  if (stopCount != stops) return nullptr;
  return frontLocked();
}

void DecoderHost::setFillWaitLimit(unsigned microseconds) {
  const auto limit = microseconds == 0 ? std::chrono::nanoseconds(-1) : std::chrono::microseconds(microseconds);
  for (auto& container : containers) container.buffer.setReadLimit(limit);
}

std::uint64_t DecoderHost::getUnderruns() const { return underruns.load(); }

bool DecoderHost::sameStream(const audioInfo_t& info, bool isDSD, const PreloadEntry& next) {
  return info.sampleRate == next.info.sampleRate && info.bitsPerSample == next.info.bitsPerSample &&
         info.channels == next.info.channels && isDSD == next.isDSD;
}

bool DecoderHost::createBufferDataUseRAM(unsigned char** channelBuffers, int bytesPerPlane, int outChannels,
                                         int frameCount, int outBits, bool pcmOutput) {
  // One delivery for both modes (see getExpandToRAM).
  return createBufferData(channelBuffers, bytesPerPlane, outChannels, frameCount, outBits, pcmOutput);
}
