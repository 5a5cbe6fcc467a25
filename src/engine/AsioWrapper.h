// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "contract/DsdOutput.h"
#include "contract/ErrorCode.h"
#include "contract/EventCallback.h"
#include "contract/IDecoderHost.h"
#include "engine/FillEventQueue.h"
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

  // A DSD stream goes natively or as DoP where the device takes it, else as
  // PCM (always so for DsdOutput::Pcm); a PCM rate the device refuses is
  // resampled when `resample` allows. conversion() tells what was chosen.
  virtual unsigned open(const char* driverName, int channels, DsdOutput dsdOutput, bool dsdStream, unsigned pcmRate,
                        unsigned dsdRate, unsigned sourceBits, bool resample = false);
  virtual bool isRate384kSupported();
  bool waitsForSource();
  // Whether DSD may go out as DoP on a device without native DSD (see
  // IOutputEngine::setDopAnswer); read by the next open.
  void setDopAnswer(DopAnswer answer) { dopAnswer_ = answer; }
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

  // Called first by every event sink: on the device thread, inside a fill,
  // the event is queued for the handler thread and true returned; anywhere
  // else false, and the caller delivers it itself.
  static bool deferFromFill(std::uint64_t value, State state, void* user, unsigned code, const TrackId* trackId);
  // Waits (bounded) until every event queued so far has been handed on.
  void flushEvents();
  // Periods played as silence because the source was late, over this wrapper's life.
  std::uint64_t underrunCount() const { return underruns_.load(); }
  // How long a fill may wait for source data: a quarter of a period, or on a
  // device that waits for its source, long enough for any disk.
  unsigned fillWaitLimitMicroseconds() const;
  // A run of underruns this long on a device that does not wait for its
  // source is reported as an error (the source is gone, not just slow).
  static constexpr double kStallSeconds = 3.0;

  // The wrapper the driver's buffer-switch callback reaches.
  static void setCurrent(AsioWrapper* wrapper);
  // The driver's text for the last failed open or forced stop; empty when
  // it gave none.
  static std::string deviceErrorDetail();
  // For a failure outside the driver that still has words to show (a refused disc image).
  static void setErrorDetail(const std::string& text);
  // The driver can no longer play (its card went to another program): the
  // player hears "device disconnected" and stops.
  void onDeviceReset(const char* reason);

  // What the last open negotiated (for the engine's checks and for tests).
  int sampleBits() const { return sampleBits_; }
  bool pcm() const { return pcm_; }
  bool nativeDsdActive() const { return nativeDsd_; }
  int channelCount() const { return channelCount_; }
  unsigned deviceRate() const { return deviceRate_; }
  enum class Conversion { None, DsdToPcm, Resampled };
  Conversion conversion() const { return conversion_; }
  // The driver's name for the format it set, or the ASIO sample type.
  const asio::DeviceFormat& deviceFormat() const { return deviceFormat_; }

 private:
  // open's three steps, each 0 or the error to give: the device's channels
  // and DSD mode, the rate and any conversion, then its buffers (given back
  // on every failure after they exist).
  unsigned negotiate(asio::AsioDriver& driver, int channels, bool dsdStream, unsigned dsdRate, DsdOutput& dsdOutput,
                     long& use);
  unsigned chooseRate(asio::AsioDriver& driver, DsdOutput dsdOutput, bool dsdStream, unsigned pcmRate, unsigned dsdRate,
                      bool resample, double& rate, unsigned& sourceBits);
  unsigned createDeviceBuffers(asio::AsioDriver& driver, long use, double rate, unsigned sourceBits);
  bool fillFromHost(long index, IDecoderHost& host);
  bool fillFromCd(long index, ProcessCD& cd);
  bool copyPlanes(long index);
  void sendTrackFinished();
  void freeBufferTable();
  bool stopLocked();
  std::vector<std::uint32_t> offeredRates(asio::AsioDriver& driver) const;
  void post(const FillEvent& event);
  void noteFill(bool underrun);
  void dispatchLoop();
  void endUnderrunRun();

  // Taken by open, start, stop and close, so each state change happens
  // together with the driver call it stands for.
  std::mutex stateLock_;
  std::atomic<int> deviceState_{NoBuffers};
  std::vector<asio::BufferInfo> bufferTable_;
  int channelCount_ = 0;
  int bytesPerChannelBuffer_ = 0;
  int framesPerBuffer_ = 0;
  int sampleBits_ = 0;
  bool pcm_ = true;
  bool nativeDsd_ = false;
  DopAnswer dopAnswer_ = DopAnswer::Unasked;
  asio::AsioDriver* volumeDriver(const std::string& name);
  std::mutex volumeLock_;
  std::unique_ptr<asio::AsioDriver> volumeDriver_;
  std::string volumeDriverName_;
  unsigned deviceRate_ = 0;
  Conversion conversion_ = Conversion::None;
  asio::DeviceFormat deviceFormat_{};

  // What a fill reads from. start publishes a new set; the fill takes the
  // pointer without a lock or a reference. Every set and the sources it
  // names stay alive until close, when the driver's thread has ended.
  struct FillSources {
    IDecoderHost* host = nullptr;
    ProcessCD* cd = nullptr;
    bool cdMode = false;
  };
  std::atomic<const FillSources*> sources_{nullptr};
  // Guarded by stateLock_.
  void publishSources(std::shared_ptr<IDecoderHost> host, bool cdMode, std::shared_ptr<ProcessCD> cd);
  void retireSources();
  std::vector<std::unique_ptr<FillSources>> publishedSources_;
  std::vector<std::shared_ptr<IDecoderHost>> heldHosts_;
  std::vector<std::shared_ptr<ProcessCD>> heldCds_;

  std::uint8_t errorSource_ = ErrorSource::OutputEngine;
  std::atomic<EventCallback> callback_{nullptr};

  asio::DriverList drivers_;
  // Built at open so the buffer switch allocates nothing: the device buffer
  // pointers of each half, and zeroed planes for the RAM and CD fills.
  std::vector<unsigned char*> devicePointers_[2];
  std::vector<std::vector<unsigned char>> planes_;
  std::vector<unsigned char*> planePointers_;

  // Events raised inside a fill wait here for the dispatcher thread.
  FillEventQueue events_{256};
  sem_t eventsPosted_{};
  std::atomic<std::uint64_t> posted_{0};
  std::atomic<std::uint64_t> delivered_{0};
  std::atomic<bool> dispatcherStop_{false};
  std::thread dispatcher_;

  // Device thread only (and close, once that thread has ended).
  std::uint64_t runPeriods_ = 0;
  bool stallReported_ = false;
  bool waitsForSource_ = false;
  std::atomic<std::uint64_t> underruns_{0};
};
