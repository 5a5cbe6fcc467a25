// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/AsioDriver.h"
#include "platform/audio/virtual/CaptureWriter.h"
#include "platform/audio/virtual/VirtualDriverConfig.h"

namespace asio {

// A software converter: takes the formats its configuration allows, runs the
// buffer switch on a clock thread of its own (real time, or as fast as the
// host fills), and can capture every session it plays.
class VirtualDriver : public AsioDriver {
 public:
  explicit VirtualDriver(VirtualDriverConfig config);
  ~VirtualDriver() override;

  ASIOError init(DriverInfo* info) override;
  ASIOError getChannels(long* numInputs, long* numOutputs) override;
  ASIOError canSampleRate(double rate) override;
  ASIOError getSampleRate(double* rate) override;
  ASIOError setSampleRate(double rate) override;
  ASIOError getBufferSize(long* minSize, long* maxSize, long* preferredSize, long* granularity) override;
  ASIOError createBuffers(BufferInfo* infos, long numChannels, long bufferSize, const Callbacks* callbacks) override;
  ASIOError disposeBuffers() override;
  ASIOError getChannelInfo(ChannelInfo* info) override;
  ASIOError start() override;
  ASIOError stop() override;
  ASIOError outputReady() override;
  std::string settingsError() const override { return config_.error; }
  ASIOError future(long selector, void* opt) override;
  bool describeFormat(DeviceFormat* format) override;
  bool waitsForSource() const override { return config_.fastClock; }
  void sourceUnderrun() override { sourceUnderruns_.fetch_add(1); }
  bool takesDopUnasked() const override { return !config_.askDop; }
  bool volumeRange(VolumeRange* range) override;
  bool getVolumeDb(double* db) override;
  bool setVolumeDb(double db) override;

  // The record of the current or last session.
  CaptureRecord record() const;

 private:
  void clockLoop();
  void joinClock();
  long bufferBytes() const;
  void reportCaptureFailure();

  const VirtualDriverConfig config_;
  bool initialised_ = false;
  bool dsdMode_ = false;
  double rate_ = 44100;
  long channels_ = 0;
  long frames_ = 0;
  Callbacks callbacks_{};
  std::vector<std::vector<std::uint8_t>> buffers_[2];
  std::vector<void*> planes_[2];
  // start() may come from a read thread (expand to RAM) while stop() comes
  // from the control thread; the clock thread never takes this lock.
  std::mutex clockLock_;
  std::thread clock_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> outputReady_{false};
  std::atomic<std::uint64_t> sourceUnderruns_{0};

  mutable std::mutex statsLock_;
  CaptureRecord stats_;
  std::vector<float> fillMicroseconds_;
  CaptureWriter capture_;
};

}  // namespace asio
