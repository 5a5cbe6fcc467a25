// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "contract/AudioInfo.h"
#include "contract/AudioTagInfo.h"
#include "contract/ErrorCode.h"
#include "contract/EventCallback.h"
#include "contract/IThread.h"
#include "contract/ModuleVersion.h"
#include "contract/PluginVersionInfo.h"

class PluginMemObjContainer;

// One decoder object per prepared track. Caller and plug-in are built
// separately: the order of the virtuals below is the interface and must not change.
class IAudioBase {
 public:
  virtual ~IAudioBase() = default;
  virtual void setCallback(EventCallback fn, void* user) = 0;
  virtual bool initialize() = 0;
  virtual void cleanUsedRAM() = 0;
  virtual bool openFile(const char* path) = 0;
  virtual bool checkExt(const char* extension) = 0;
  virtual void setAudioInfo(const audioInfo_t& info, const audioTagInfo_t& tags, std::uint64_t dataOffset,
                            std::uint64_t dataSize) = 0;
  virtual bool prePlaying() = 0;
  virtual int createBufferData(unsigned char** channelBuffers, int bytesPerPlane, int outChannels, int frameOffset,
                               int frameCount, int outBits, bool pcmOutput) = 0;
  virtual bool createBufferDataUseRAM(unsigned char** channelBuffers, int bytesPerPlane, int outChannels,
                                      int frameCount, int outBits, bool pcmOutput) = 0;
  virtual bool readAudioData() = 0;
  virtual bool readAudioDataUseRAM() = 0;
  virtual bool loadAudioInfo(const char* path, audioInfo_t& info, std::uint64_t& dataOffset,
                             std::uint64_t& dataSize) = 0;
  virtual bool loadAudioTagInfo(const char* path, audioTagInfo_t& tags) = 0;
  virtual ErrorCode getErrorCode() = 0;
  virtual void setRAMMaxSize(std::uint64_t bytes) = 0;
  virtual void setExpandToRAM(bool on) = 0;
  virtual bool getExpandToRAM() = 0;
  virtual int getProgressLoading() = 0;
  virtual void setStartPos(double fraction) = 0;
  virtual void seek(std::uint64_t seconds) = 0;
  virtual void setPause(bool paused) = 0;
  virtual void runThread() = 0;
  virtual void stopThread() = 0;
  virtual IThread* getThread() = 0;
  virtual void getAudioInfo(audioInfo_t& info) const = 0;
  virtual void getAudioTagInfo(audioTagInfo_t& tags) const = 0;
  virtual void getFilePath(std::string& path) const = 0;
  virtual std::uint64_t getCurrentSeconds() const = 0;
  virtual void getVersionInfo(_tagPluginVersionInfo& info) = 0;
  virtual void setIntroBlankSize(std::int64_t frames) = 0;
  virtual int getPluginType() = 0;
  virtual bool setMemoryObject(PluginMemObjContainer* container) = 0;
  // Lossy formats: drop the encoder delay and padding the stream declares (default on).
  virtual void setTrimEncoderDelay(bool on) = 0;
  // Plays only source frames [first, end): positions, seeks and the length
  // are then those of the range. Called after setAudioInfo; false where the
  // plug-in cannot address frames exactly or the range is not in the file.
  virtual bool setFrameRange(std::uint64_t first, std::uint64_t end) = 0;
  // DoP carries two stream frames in each output frame, so a DSD track with an
  // odd per-channel byte count ends on half a frame. takeDopCarry moves that
  // half frame (one byte per channel) out after the track has finished and
  // returns its size (0 when there is none or it does not fit); setDopCarry
  // makes a joined successor's DoP output begin with it.
  virtual int takeDopCarry(std::uint8_t* out, int capacity) = 0;
  virtual void setDopCarry(const std::uint8_t* bytes, int count) = 0;
};

// Every plug-in module exports this and its version datum (ModuleVersion.h)
// and nothing else; the caller owns the result.
extern "C" {
using CreateAudioInstanceFn = IAudioBase* (*)();
}
