// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "contract/ErrorCode.h"
#include "contract/IDecoderHost.h"
#include "contract/IOutputEngine.h"
#include "engine/AsioWrapper.h"
#include "platform/dynlib/DynamicLibrary.h"

class ProcessCD;

// The engine the player drives: owns the device host, the decoder host module
// and the CD source, and turns commands into calls on them. One per process.
class OutputEngine : public IOutputEngine {
 public:
  static OutputEngine* instance();
  ~OutputEngine() override;

  int initialize() override;
  int release() override;
  int getDriverNames(char** names, int maxCount) override;
  int getAudioInfo(const std::string& path, audioInfo_t& info, audioTagInfo_t& tags) override;
  int setOutputSettings(const std::string& driverName, bool expandToRAM, std::uint64_t ramMaxSize,
                        DsdOutput dsdOutput) override;
  void setDopAnswer(DopAnswer answer) override;
  bool getVolume(const std::string& driverName, double* db, double* minDb, double* maxDb) override;
  bool setVolume(const std::string& driverName, double db) override;
  std::uint64_t getCurrentSeconds() override;
  int getCDTrackCount() override;
  double getCDTrackSeconds(int track) override;
  int setCDDrive(char driveLetter) override;
  char getCDDrive() override;
  bool getVersionInfos(std::vector<_tagPluginVersionInfo>& list) override;
  int seek(std::uint64_t seconds) override;
  int prepare(const std::string& path, EventCallback callback, const TrackId& id) override;
  int removePreLoadList(const TrackId& id) override;
  int play(std::uint64_t startSeconds, const TrackId& id) override;
  int resume() override;
  int prepareCD(const std::string& driverName, int track, EventCallback callback) override;
  int playCD(std::uint64_t startSeconds) override;
  int pause() override;
  int stop() override;
  void setCallback(EventCallback callback) override;
  void cleanUsedRAM() override;
  void resetPreload() override;
  void noSuccessor() override;
  void setSuccessorAnswers(bool on) override;
  bool getSignalPath(signalPath_t& path) override;
  int getDeviceErrorDetail(char* text, int size) override;
  void setTrimEncoderDelay(bool on) override;
  int prepareRange(const std::string& path, EventCallback callback, const TrackId& id, std::uint64_t first,
                   std::uint64_t end) override;
  void setResampling(bool on) override;
  std::uint64_t getUnderrunCount() override;

  static void forwardEvent(std::uint64_t value, State state, void* user, unsigned code, const TrackId* trackId);

 private:
  OutputEngine();
  void reportError(ErrorCode code);
  unsigned openDevice(const audioInfo_t& info);
  void dropDecoderHost();
  // Called once the device is open for a stream: a new session's record.
  void recordSession(int pluginType, const audioInfo_t& info, const std::string& path = {});

  bool initialised_ = false;
  bool prepared_ = false;
  std::atomic<bool> cdMode_{false};
  std::string driverName_;
  DsdOutput dsdOutput_ = DsdOutput::Dop;
  bool resample_ = false;
  DopAnswer dopAnswer_ = DopAnswer::Unasked;
  bool trimEncoderDelay_ = true;
  bool expandToRAM_ = false;
  std::uint64_t ramMaxSize_ = 0;
  char cdDrive_ = '-';
  bool paused_ = false;
  // Expand to RAM: set while the device waits for the first track's load;
  // loads of its successors run while it plays and are not reported.
  std::atomic<bool> ramStartPending_{false};
  TrackId ramStartId_{};
  std::atomic<EventCallback> callback_{nullptr};
  bool successorAnswers_ = false;
  std::string currentPath_;
  int cdTrack_ = 0;
  // Guards the three references below against the event forwarder, which
  // reads them on source threads; commands change them on the control thread.
  mutable std::mutex sourcesLock_;
  // The module is declared first so it is unloaded after everything made from it.
  platform::DynamicLibrary decoderHostModule_;
  std::shared_ptr<AsioWrapper> asio_;
  std::shared_ptr<ProcessCD> cd_;
  std::shared_ptr<IDecoderHost> decoderHost_;
  std::uint8_t errorSource_ = ErrorSource::OutputEngine;
  unsigned blankDuration_ = 500;
  mutable std::mutex signalLock_;
  signalPath_t signalPath_{};
};
