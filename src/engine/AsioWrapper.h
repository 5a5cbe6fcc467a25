// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "contract/ErrorCode.h"
#include "contract/EventCallback.h"
#include "contract/IDecoderHost.h"
#include "platform/audio/DriverRegistry.h"

class ProcessCD;

// The one place that talks to an output device: opens the chosen driver for a
// stream, and on every buffer switch asks the current source to fill the
// device buffers. It converts no samples.
class AsioWrapper {
 public:
  enum DeviceState { Running = 0, Stopped = 1, NoBuffers = 2 };

  explicit AsioWrapper(asio::DriverRegistry registry);
  virtual ~AsioWrapper();
  AsioWrapper(const AsioWrapper&) = delete;
  AsioWrapper& operator=(const AsioWrapper&) = delete;

  virtual unsigned open(const char* driverName, int channels, bool dsdNativeWanted, bool dsdStream, unsigned pcmRate,
                        unsigned dsdRate, unsigned sourceBits);
  virtual bool isRate384kSupported();
  bool waitsForSource();
  // Whether DSD may go out as DoP on a device without native DSD (see
  // IOutputEngine::setDopAllowed); read by the next open.
  void setDopAllowed(bool allowed) { dopAllowed_ = allowed; }
  // The named device's own volume control, reached through an instance of
  // its driver kept for this (the playing one belongs to the device thread).
  // False when it has none.
  bool volume(const std::string& driverName, asio::VolumeRange* range, double* db);
  bool setVolume(const std::string& driverName, double db);
  virtual bool start(std::shared_ptr<IDecoderHost> host, bool cdMode, std::shared_ptr<ProcessCD> cd);
  virtual bool stop();
  virtual bool close();
  virtual bool isStopped();
  virtual int getDriverNames(char** names, int maxCount);
  virtual void onBufferSwitch(long bufferIndex, bool directProcess);
  virtual void setCallback(EventCallback callback);

  // The wrapper the driver's buffer-switch callback reaches.
  static void setCurrent(AsioWrapper* wrapper);
  // The driver's text for the last failed open or forced stop; empty when
  // it gave none.
  static std::string deviceErrorDetail();
  // The driver can no longer play (its card went to another program): the
  // player hears "device disconnected" and stops.
  void onDeviceReset(const char* reason);

  // What the last open negotiated (for the engine's checks and for tests).
  int sampleBits() const { return sampleBits_; }
  bool pcm() const { return pcm_; }
  bool nativeDsdActive() const { return nativeDsd_; }
  int channelCount() const { return channelCount_; }
  unsigned deviceRate() const { return deviceRate_; }
  // The driver's name for the format it set, or the ASIO sample type.
  const asio::DeviceFormat& deviceFormat() const { return deviceFormat_; }

 private:
  bool fillFromHost(long index, const std::shared_ptr<IDecoderHost>& host);
  bool fillFromCd(long index, const std::shared_ptr<ProcessCD>& cd);
  bool copyPlanes(long index);
  void sendTrackFinished();
  void freeBufferTable();

  std::atomic<int> deviceState_{NoBuffers};
  std::vector<asio::BufferInfo> bufferTable_;
  int channelCount_ = 0;
  int bytesPerChannelBuffer_ = 0;
  int framesPerBuffer_ = 0;
  int sampleBits_ = 0;
  bool pcm_ = true;
  bool nativeDsd_ = false;
  bool dopAllowed_ = false;
  asio::AsioDriver* volumeDriver(const std::string& name);
  std::mutex volumeLock_;
  std::unique_ptr<asio::AsioDriver> volumeDriver_;
  std::string volumeDriverName_;
  unsigned deviceRate_ = 0;
  asio::DeviceFormat deviceFormat_{};

  // Sources, swapped by start/close while the driver thread reads them.
  std::mutex sourceLock_;
  bool cdMode_ = false;
  std::shared_ptr<IDecoderHost> host_;
  std::shared_ptr<ProcessCD> cd_;

  std::uint8_t errorSource_ = ErrorSource::OutputEngine;
  std::atomic<EventCallback> callback_{nullptr};

  asio::DriverList drivers_;
  // Built at open so the buffer switch allocates nothing: the device buffer
  // pointers of each half, and zeroed planes for the RAM and CD fills.
  std::vector<unsigned char*> devicePointers_[2];
  std::vector<std::vector<unsigned char>> planes_;
  std::vector<unsigned char*> planePointers_;
};
