// SPDX-License-Identifier: GPL-3.0-or-later
// Filling device blocks from the current track, joining the next one into
// the same block when its format allows.
#include "host/BlankPattern.h"
#include "host/DecoderHost.h"

bool DecoderHost::createBufferData(unsigned char** channelBuffers, int bytesPerPlane, int outChannels, int frameCount,
                                   int outBits, bool pcmOutput) {
  // Silence follows the device's actual mode, which the request tells: a
  // device that refused native DSD carries DSD as DoP, and its converter
  // must keep seeing markers.
  const bool deviceNative = !pcmOutput;
  if (!outputable.load()) {
    host::setBlankToBuffer(channelBuffers, outChannels, outBits, 0, frameCount, currentIsDSD.load(), deviceNative);
    return false;
  }
  EntryPtr entry;
  {
    std::lock_guard<std::mutex> guard(listLock);
    if (entries.empty()) return false;
    entry = entries.front();
    currentIsDSD.store(entry->isDSD);
  }
  int produced = 0;
  int remaining = frameCount;
  bool removedIsDSD = false;
  bool removedDsdNative = false;
  while (remaining > 0) {
    const int n = entry->decoder->createBufferData(channelBuffers, bytesPerPlane, outChannels, produced, remaining,
                                                   outBits, pcmOutput);
    if (n == 0) return false;
    if (n > 0) {
      produced += n;
      remaining -= n;
      continue;
    }
    // The track is finished (or cannot serve this request): drop it.
    EntryPtr next;
    {
      std::lock_guard<std::mutex> guard(listLock);
      if (entries.empty()) return false;
      // A control call may already have taken it out of the list.
      if (entries.front() == entry) entries.erase(entries.begin());
      if (!entries.empty()) next = entries.front();
      removedIsDSD = entry->isDSD;
      removedDsdNative = entry->dsdNative;
    }
    bury(std::move(entry));
    send(PreloadRequest, next ? &next->id : nullptr);
    if (!next) break;

    bool join = false;
    {
      std::lock_guard<std::mutex> guard(listLock);
      join = next->sameFormat;
      if (removedIsDSD) join = join && removedDsdNative == dsdNativeMode.load();
      next->dsdNative = dsdNativeMode.load();
      currentIsDSD.store(next->isDSD);
    }
    if (join) {
      send(NextTrackStarted, &next->id);
      entry = std::move(next);
      continue;
    }
    if (remaining > 0) {
      host::setBlankToBuffer(channelBuffers, outChannels, outBits, produced, remaining, removedIsDSD, deviceNative);
    }
    currentIsDSD.store(removedIsDSD);
    send(RestartRequired, &next->id);
    outputable.store(false);
    next->decoder->setIntroBlankSize(introBlankFor(next->info.sampleRate));
    return true;
  }
  if (remaining > 0) {
    host::setBlankToBuffer(channelBuffers, outChannels, outBits, produced, remaining, removedIsDSD, deviceNative);
    send(NoMoreTracks, nullptr);
  }
  return true;
}

bool DecoderHost::createBufferDataUseRAM(unsigned char** channelBuffers, int bytesPerPlane, int outChannels,
                                         int frameCount, int outBits, bool pcmOutput) {
  EntryPtr entry = current();
  if (!entry) return false;
  return entry->decoder->createBufferDataUseRAM(channelBuffers, bytesPerPlane, outChannels, frameCount, outBits,
                                                pcmOutput);
}
