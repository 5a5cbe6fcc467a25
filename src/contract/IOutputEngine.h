// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/AudioInfo.h"
#include "contract/AudioTagInfo.h"
#include "contract/DsdOutput.h"
#include "contract/EngineResult.h"
#include "contract/EventCallback.h"
#include "contract/ModuleVersion.h"
#include "contract/PluginVersionInfo.h"
#include "contract/SignalPath.h"
#include "contract/TrackId.h"

// The output engine the player drives. Commands return an EngineResult; the
// order of the virtuals is the interface between separately built modules.
class IOutputEngine {
 public:
  virtual ~IOutputEngine() = default;
  virtual int initialize() = 0;
  virtual int release() = 0;
  virtual int getDriverNames(char** names, int maxCount) = 0;
  virtual int getAudioInfo(const std::string& path, audioInfo_t& info, audioTagInfo_t& tags) = 0;
  virtual int setOutputSettings(const std::string& driverName, bool expandToRAM, std::uint64_t ramMaxSize,
                                DsdOutput dsdOutput) = 0;
  virtual std::uint64_t getCurrentSeconds() = 0;
  virtual int getCDTrackCount() = 0;
  virtual double getCDTrackSeconds(int track) = 0;
  virtual int setCDDrive(char driveLetter) = 0;
  virtual char getCDDrive() = 0;
  virtual bool getVersionInfos(std::vector<_tagPluginVersionInfo>& list) = 0;
  virtual int seek(std::uint64_t seconds) = 0;
  virtual int prepare(const std::string& path, EventCallback callback, const TrackId& id) = 0;
  virtual int removePreLoadList(const TrackId& id) = 0;
  virtual int play(std::uint64_t startSeconds, const TrackId& id) = 0;
  virtual int resume() = 0;
  virtual int prepareCD(const std::string& driverName, int track, EventCallback callback) = 0;
  virtual int playCD(std::uint64_t startSeconds) = 0;
  virtual int pause() = 0;
  virtual int stop() = 0;
  virtual void setCallback(EventCallback callback) = 0;
  virtual void cleanUsedRAM() = 0;
  virtual void resetPreload() = 0;
  // The last device session's signal path; false before the first one. A new
  // session (a higher session number) starts each time play opens the device.
  virtual bool getSignalPath(signalPath_t& path) = 0;
  // The device's own text for the last device error (who holds a busy card,
  // who took it), cut to `size` bytes with the terminator; returns its
  // length, 0 when there is none.
  virtual int getDeviceErrorDetail(char* text, int size) = 0;
  // The answer to a preload request when nothing follows in the order: a
  // fill waiting for a successor stops waiting.
  virtual void noSuccessor() = 0;
  // The caller answers every preload request (a prepare, or noSuccessor): only
  // then does a fill on a device that waits for its source wait for the answer.
  virtual void setSuccessorAnswers(bool on) = 0;
  // Encoder delay and padding trimming for the tracks prepared or measured from now on.
  virtual void setTrimEncoderDelay(bool on) = 0;
  // prepare, playing only source frames [first, end) of the file.
  virtual int prepareRange(const std::string& path, EventCallback callback, const TrackId& id, std::uint64_t first,
                           std::uint64_t end) = 0;
  // A PCM rate the device refuses is resampled to one it offers (off: refused).
  virtual void setResampling(bool on) = 0;
  // Periods played as silence because the source had no data in time, since the engine was made.
  virtual std::uint64_t getUnderrunCount() = 0;
  // A converter without DoP decoding turns DoP into loud noise, and nothing
  // in the device tells whether it decodes it. Unasked: a DSD file that would
  // go out as DoP is refused at play with DopNotConfirmed; No: it goes out as
  // PCM. Devices that only record count as Yes.
  virtual void setDopAnswer(DopAnswer answer) = 0;
  // The named device's own volume control, in dB; false when it has none.
  // It moves the converter's level: the samples are never scaled.
  virtual bool getVolume(const std::string& driverName, double* db, double* minDb, double* maxDb) = 0;
  virtual bool setVolume(const std::string& driverName, double db) = 0;
};

extern "C" {
using CreateOutputEngineFn = IOutputEngine* (*)();
}
