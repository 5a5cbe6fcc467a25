// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AsioDriver.h"
#include "platform/audio/alsa/AlsaLayout.h"
#include "platform/audio/alsa/AlsaVolume.h"
#include "platform/audio/alsa/DeviceReservation.h"
#include "platform/config/IniFile.h"

namespace asio::alsa {

// Every write to the card goes through this; tests swap it to produce the
// errors only hardware makes (underrun, unplug).
using PcmWrite = snd_pcm_sframes_t (*)(void* context, snd_pcm_t* pcm, const void* frames, snd_pcm_uframes_t count);

struct AlsaDriverOptions {
  std::string name;        // the driver's display name
  std::string usbProduct;  // see AlsaDriverFactory.h for the keys
  std::string card;
  std::string pcm;
  long periodFrames = 512;
  long dsdPeriodFrames = 32768;
  unsigned periods = 4;
  std::string mixer;
  std::string volumeControl;
  std::string sysfsRoot = "/sys";
  std::string procRoot = "/proc";  // where a busy card's owner is looked up
  // Loaded with a `pcm` definition that starts with "{", before it: lets a
  // test declare the plugin types its definition uses.
  std::string alsaConfig;
  PcmWrite write = nullptr;  // none: snd_pcm_writei
  void* writeContext = nullptr;
  std::string error;  // the first setting refused (see IniSettings); init() then fails with it

  static AlsaDriverOptions from(const platform::IniSection& section);
};

// An ALSA card behind the ASIO-style interface. The PCM is opened by init()
// and held until the driver is destroyed; the format is applied by
// createBuffers(), and start() runs a writer thread that calls the host's
// buffer switch once per card period and writes that half in blocking mode,
// so the card's clock paces the host.
//
// When the card's number is known, init() first reserves it on the session
// bus (see DeviceReservation). A program of higher priority that asks for the
// card gets it: the driver stops, closes the PCM and sends the host
// kAsioResetRequest with the taker's name as the message.
class AlsaDriver final : public AsioDriver {
 public:
  explicit AlsaDriver(AlsaDriverOptions options);
  ~AlsaDriver() override;
  AlsaDriver(const AlsaDriver&) = delete;
  AlsaDriver& operator=(const AlsaDriver&) = delete;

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
  std::string settingsError() const override { return options_.error; }
  ASIOError future(long selector, void* opt) override;
  bool describeFormat(DeviceFormat* format) override;
  bool volumeRange(VolumeRange* range) override;
  bool getVolumeDb(double* db) override;
  bool setVolumeDb(double db) override;

  // Diagnostics and test hooks.
  long underruns() const { return underruns_.load(); }
  bool deviceLost() const { return lost_.load(); }
  // Blocks until the writer thread has left its loop (stop, unplug or a fatal
  // error) or the timeout passes; true when it has.
  bool waitForStreamEnd(std::chrono::milliseconds timeout);
  // What createBuffers() negotiated with the card.
  snd_pcm_format_t cardFormat() const { return format_; }
  unsigned cardChannels() const { return cardChannels_; }
  unsigned cardRate() const { return alsaRate_; }
  snd_pcm_uframes_t cardPeriod() const { return alsaPeriod_; }
  // The card was handed to another program while we had it.
  bool cardTaken() const { return taken_.load(); }

 private:
  struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
  };
  using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;
  struct HwParamsDeleter {
    void operator()(snd_pcm_hw_params_t* p) const { snd_pcm_hw_params_free(p); }
  };
  using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsDeleter>;

  ASIOError openPcm(std::string& why, std::unique_ptr<DeviceReservation>& dropped);
  int openDevice(const std::string& device, snd_pcm_t** pcm) const;
  std::unique_lock<std::recursive_mutex> control() const;
  bool halted() const { return stopRequested_ || taken_; }
  void releaseCard();
  void reportTaken(const std::string& taker);
  HwParams anyParams() const;
  bool offers(snd_pcm_format_t format, unsigned rate) const;
  std::optional<PcmLayout> pcmLayoutFor(unsigned rate) const;
  std::optional<DsdLayout> dsdLayoutFor(double rate) const;
  unsigned samplesPerAlsaFrame() const;  // host frames per ALSA frame: 1, or 8/16/32 for DSD
  bool onWriterThread() const;
  void joinWriter();
  void writerLoop();
  bool writePeriod(const std::byte* data, snd_pcm_uframes_t frames);
  void convertHalf(int index);
  void resetHalf(int index);

  AlsaDriverOptions options_;
  // Opened on first use and kept; null when the card has no control of its own.
  AlsaVolume* volume();
  std::unique_ptr<AlsaVolume> volume_;
  bool volumeLooked_ = false;
  PcmHandle pcm_;
  unsigned maxChannels_ = 0;
  bool dsdMode_ = false;
  double rate_ = 0;

  // Negotiated by createBuffers().
  bool buffersCreated_ = false;
  PcmLayout pcmLayout_ = PcmLayout::S32;
  DsdLayout dsdLayout_ = DsdLayout::U32_BE;
  snd_pcm_format_t format_ = SND_PCM_FORMAT_UNKNOWN;
  unsigned alsaRate_ = 0;
  unsigned cardChannels_ = 0;
  snd_pcm_uframes_t alsaPeriod_ = 0;
  snd_pcm_uframes_t alsaRing_ = 0;
  std::size_t hostBytesPerChannel_ = 0;  // one half of one channel
  std::size_t usedChannels_ = 0;
  std::vector<std::byte> hostBuffers_;  // [half][channel], each hostBytesPerChannel_
  std::vector<const std::byte*> sources_[2];
  std::vector<std::byte> cardBuffer_;  // one period, interleaved
  Callbacks callbacks_{};

  // Serialises the host's calls with the reservation's bus thread, which may
  // close the card at any time. Calls from inside the buffer switch skip it.
  mutable std::recursive_mutex controlLock_;
  // Destroyed only with controlLock_ released: its bus thread may be waiting for it.
  std::unique_ptr<DeviceReservation> reservation_;
  std::atomic<bool> taken_{false};
  std::mutex notifyLock_;
  Callbacks notify_{};  // callbacks_ as the bus thread may read them

  std::thread writer_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> lost_{false};
  std::atomic<long> underruns_{0};
  std::mutex endMutex_;
  std::condition_variable endSignal_;
  bool streamEnded_ = true;
};

}  // namespace asio::alsa
