// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/AudioInfo.h"
#include "contract/AudioTagInfo.h"
#include "contract/DsdOutput.h"
#include "contract/ErrorCode.h"
#include "contract/EventCallback.h"
#include "contract/IThread.h"
#include "contract/ModuleVersion.h"
#include "contract/PluginVersionInfo.h"
#include "contract/TrackId.h"

// The decoder host: picks a plug-in per file, keeps the current and the next
// prepared track, and fills device blocks from them. The order of the
// virtuals is the interface between separately built modules.
class IDecoderHost {
 public:
  virtual ~IDecoderHost() = default;
  virtual void loadDllModules() = 0;
  virtual void setCallback(EventCallback fn, void* user) = 0;
  virtual bool prepare(const char* path, const TrackId& id) = 0;
  virtual bool stop() = 0;
  virtual bool seek(std::uint64_t seconds) = 0;
  virtual void cleanUsedRAM() = 0;
  virtual void getAudioInfo(audioInfo_t& info) const = 0;
  virtual bool getAudioInfo(const char* path, audioInfo_t& info, audioTagInfo_t& tags, std::uint64_t& dataOffset,
                            std::uint64_t& dataSize) = 0;
  virtual bool getVersionInfos(std::vector<_tagPluginVersionInfo>& list) = 0;
  virtual bool createBufferData(unsigned char** channelBuffers, int bytesPerPlane, int outChannels, int frameCount,
                                int outBits, bool pcmOutput) = 0;
  virtual bool createBufferDataUseRAM(unsigned char** channelBuffers, int bytesPerPlane, int outChannels,
                                      int frameCount, int outBits, bool pcmOutput) = 0;
  virtual bool readAudioData() = 0;
  virtual bool readAudioDataUseRAM() = 0;
  virtual ErrorCode getErrorCode() = 0;
  virtual void setRAMMaxSize(std::uint64_t bytes) = 0;
  virtual void setExpandToRAM(bool on) = 0;
  virtual bool getExpandToRAM() = 0;
  virtual int getProgressLoading() = 0;
  virtual void setStartPos(double fraction) = 0;
  virtual void setPause(bool paused) = 0;
  virtual void runThread() = 0;
  virtual void stopThread() = 0;
  virtual IThread* getThread() = 0;
  virtual void getAudioTagInfo(audioTagInfo_t& tags) const = 0;
  virtual void getFilePath(std::string& path) const = 0;
  virtual std::uint64_t getCurrentSeconds() const = 0;
  virtual void setIntroBlankSize(std::int64_t frames) = 0;
  virtual bool removePreLoadList(const TrackId& id) = 0;
  virtual void setDsdOutput(DsdOutput output) = 0;
  virtual void setBlankDuration(unsigned milliseconds) = 0;
  virtual void setOutputable(bool outputable) = 0;
  virtual void resetPreload() = 0;
  virtual bool skipInvalidCurrent() = 0;
  // On a device that waits for its source, a fill whose next track is still
  // being prepared waits for it (bounded) instead of ending the session.
  virtual void setFillMayWait(bool on) = 0;
  // Nothing follows the entries prepared so far; ends such a wait.
  virtual void noSuccessor() = 0;
  // Applies to decoders created from now on, the ones that read lengths included.
  virtual void setTrimEncoderDelay(bool on) = 0;
  // prepare, playing only source frames [first, end) of the file; ranges of
  // one file that follow each other join without a gap.
  virtual bool prepareRange(const char* path, const TrackId& id, std::uint64_t first, std::uint64_t end) = 0;
  // The device session's conversions, for the prepared tracks and those
  // prepared from now on: DSD to PCM at dsdToPcmRate, PCM at resampleFrom to
  // resampleTo (0: none). sourcePaced: the device clock waits for its source
  // (the fast virtual clock), so a fill may wait for converted samples; on a
  // real-time device it never does. False when a prepared track cannot be
  // converted.
  virtual bool setConversion(std::uint32_t dsdToPcmRate, std::uint32_t resampleFrom, std::uint32_t resampleTo,
                             bool sourcePaced) = 0;
  // The longest a fill waits for a track's data before it plays silence for
  // the rest of the period; 0: until the data comes.
  virtual void setFillWaitLimit(unsigned microseconds) = 0;
  // Fills that ran out of data and were completed with silence, since the host was made.
  virtual std::uint64_t getUnderruns() const = 0;
};

extern "C" {
using CreateDecoderHostFn = IDecoderHost* (*)();
}
