// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AsioWrapper.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "contract/TestHooks.h"
#include "convert/RateChoice.h"
#include "platform/audio/virtual/VirtualDriverConfig.h"
#include "platform/debug/DebugOutput.h"

namespace {

// The driver's callbacks carry no object, so bufferSwitch and asioMessage reach the wrapper
// through this pointer. While it is null, switches and resets are ignored.
std::atomic<AsioWrapper*> current{nullptr};

// The driver's own words on the last device failure (a busy card and who holds
// it, the program that took it); read by the player next to the error code.
std::mutex detailLock;
// Guarded by detailLock. It is written from open, from the driver's reset message and from
// setErrorDetail, and deviceErrorDetail returns a copy.
std::string deviceDetail;

void setDeviceDetail(const char* text) {
  std::lock_guard<std::mutex> guard(detailLock);
  // A null text clears the detail. negotiate does this at the start of each open, so an old
  // failure's words never accompany a new one.
  deviceDetail = text != nullptr ? text : "";
}

void bufferSwitch(long index, bool directProcess) {
  // The pointer is loaded on every switch, so once the destructor clears it, fills stop reaching
  // the object.
  if (AsioWrapper* wrapper = current.load()) wrapper->onBufferSwitch(index, directProcess);
}

void sampleRateDidChange(double) { platform::debugOutput("[INFO] SampleRateChanged\n"); }

long asioMessage(long selector, long, void* message, double*) {
  platform::debugOutput("[INFO] AsioMessages\n");
  // Only a reset request is acted on, and it is answered 1; every other selector gets 0.
  if (selector != asio::kAsioResetRequest) return 0;
  if (AsioWrapper* wrapper = current.load()) wrapper->onDeviceReset(static_cast<const char*>(message));
  return 1;
}

void* bufferSwitchTimeInfo(void*, long, bool) {
  platform::debugOutput("[INFO] BufferSwitchTimeInfo\n");
  return nullptr;
}

// These are handed to createBuffers, so they must outlive the buffers; a namespace constant does.
const asio::Callbacks kCallbacks = {&bufferSwitch, &sampleRateDidChange, &asioMessage, &bufferSwitchTimeInfo};

}  // namespace

void AsioWrapper::setCurrent(AsioWrapper* wrapper) { current.store(wrapper); }

void AsioWrapper::setErrorDetail(const std::string& text) { setDeviceDetail(text.c_str()); }

std::string AsioWrapper::deviceErrorDetail() {
  std::lock_guard<std::mutex> guard(detailLock);
  return deviceDetail;
}

void AsioWrapper::onDeviceReset(const char* reason) {
  // The detail is stored before the callback fires, so the player already finds the driver's
  // reason when it sees DeviceLost.
  setDeviceDetail(reason);
  platform::debugOutput("[ERROR] the device stopped: ");
  platform::debugOutput(reason != nullptr ? reason : "no reason given");
  platform::debugOutput("\n");
  // callback_ is loaded once, so a concurrent setCallback cannot change it between the null test
  // and the call.
  if (EventCallback fn = callback_.load())
    fn(0, Error, nullptr, makeErrorCode(errorSource_, DeviceErrors::DeviceLost), nullptr);
}

asio::AsioDriver* AsioWrapper::volumeDriver(const std::string& name) {
  // This second driver instance is created on first use or when another name is asked for, and it
  // replaces the previous one.
  if (!volumeDriver_ || volumeDriverName_ != name) {
    volumeDriver_ = drivers_.registry().create(name);
    volumeDriverName_ = name;
  }
  return volumeDriver_.get();
}

bool AsioWrapper::volume(const std::string& driverName, asio::VolumeRange* range, double* db) {
  std::lock_guard<std::mutex> guard(volumeLock_);
  asio::AsioDriver* driver = volumeDriver(driverName);
  // The checks short-circuit: the range is read before the level, and a driver lacking either
  // gives false.
  return driver != nullptr && driver->volumeRange(range) && driver->getVolumeDb(db);
}

bool AsioWrapper::setVolume(const std::string& driverName, double db) {
  std::lock_guard<std::mutex> guard(volumeLock_);
  asio::AsioDriver* driver = volumeDriver(driverName);
  return driver != nullptr && driver->setVolumeDb(db);
}

AsioWrapper::AsioWrapper(asio::DriverRegistry registry) : drivers_(std::move(registry)) {
  // The semaphore counts posted events. The dispatcher starts at once and waits on it for the
  // object's whole life.
  sem_init(&eventsPosted_, 0, 0);
  dispatcher_ = std::thread([this] { dispatchLoop(); });
}

AsioWrapper::~AsioWrapper() {
  // close runs first, so the driver's thread has ended before current is cleared and the
  // dispatcher is stopped.
  close();
  if (current.load() == this) current.store(nullptr);
  dispatcherStop_.store(true);
  // This post wakes the dispatcher so it sees dispatcherStop_ and leaves its loop.
  sem_post(&eventsPosted_);
  // A handler that destroys the engine runs on the dispatcher itself.
  if (dispatcher_.get_id() == std::this_thread::get_id()) {
    // A thread cannot join itself, so the dispatcher is detached. The semaphore is destroyed only
    // on the join path.
    dispatcher_.detach();
  } else {
    dispatcher_.join();
    sem_destroy(&eventsPosted_);
  }
}

std::vector<std::uint32_t> AsioWrapper::offeredRates(asio::AsioDriver& driver) const {
  // Only these ten rates are probed, so a rate outside the list is never offered to pcmRateForDsd
  // or resampleTarget.
  static constexpr std::uint32_t kStandard[] = {44100,  48000,  88200,  96000,  176400,
                                                192000, 352800, 384000, 705600, 768000};
  std::vector<std::uint32_t> rates;
  for (const std::uint32_t r : kStandard) {
    if (driver.canSampleRate(r) == asio::ASE_OK) rates.push_back(r);
  }
  return rates;
}

namespace {
std::string rateList(const std::vector<std::uint32_t>& rates) {
  std::string text;
  for (const std::uint32_t r : rates) {
    if (!text.empty()) text += ", ";
    char one[16];
    // Example: 48000 prints "48" and 44100 prints "44.1". 352800 prints "352.8", because only one
    // decimal digit is kept, truncated.
    if (r % 1000 == 0) {
      std::snprintf(one, sizeof one, "%u", r / 1000);
    } else {
      std::snprintf(one, sizeof one, "%u.%u", r / 1000, r % 1000 / 100);
    }
    text += one;
  }
  // The text reads like "44.1, 48 kHz"; an empty list reads "no standard rate".
  return text.empty() ? "no standard rate" : text + " kHz";
}
}  // namespace

unsigned AsioWrapper::open(const char* driverName, int channels, DsdOutput dsdOutput, bool dsdStream, unsigned pcmRate,
                           unsigned dsdRate, unsigned sourceBits, bool resample) {
  // The driver is replaced here; a start on another thread must not use the old one.
  std::lock_guard<std::mutex> transition(stateLock_);
  // These are reset before anything can fail, so a failed open never reports the previous stream's
  // conversion or DSD mode.
  conversion_ = Conversion::None;
  nativeDsd_ = false;
  if (driverName == nullptr || !drivers_.loadDriver(driverName)) {
    platform::debugOutput("[ERROR] loadDriver failed.\n");
    return makeErrorCode(errorSource_, DeviceErrors::DriverNotLoaded);
  }
  // The driver loaded afresh has no buffers yet.
  deviceState_.store(NoBuffers);
  // Dereferencing is valid here only because loadDriver has just succeeded.
  asio::AsioDriver& driver = *drivers_.driver();
  long outputs = 0;
  if (const unsigned error = negotiate(driver, channels, dsdStream, dsdRate, dsdOutput, outputs); error != 0) {
    return error;
  }
  double rate = 0;
  if (const unsigned error = chooseRate(driver, dsdOutput, dsdStream, pcmRate, dsdRate, resample, rate, sourceBits);
      error != 0) {
    return error;
  }
  // The order matters. negotiate sets nativeDsd_ and may switch dsdOutput to Pcm, and chooseRate
  // reads both. chooseRate may raise sourceBits to 24, and createDeviceBuffers then checks the
  // device's sample width against it.
  return createDeviceBuffers(driver, outputs, rate, sourceBits);
}

unsigned AsioWrapper::negotiate(asio::AsioDriver& driver, int channels, bool dsdStream, unsigned dsdRate,
                                DsdOutput& dsdOutput, long& use) {
  asio::DriverInfo info{};
  setDeviceDetail(nullptr);
  const asio::ASIOError init = driver.init(&info);
  if (init != asio::ASE_OK) {
    // The driver's reason (a bad drivers.ini setting, a missing card) names what to fix.
    info.errorMessage[sizeof info.errorMessage - 1] = '\0';
    const std::string line = std::string("[ERROR] ASIOInit failed. ") + info.errorMessage + "\n";
    platform::debugOutput(line.c_str());
    const std::string setting = driver.settingsError();
    // The driver's settings error, when it has one, is shown in preference to its init message.
    setDeviceDetail(setting.empty() ? info.errorMessage : setting.c_str());
    return makeErrorCode(
        errorSource_, init == asio::ASE_NotPresent ? DeviceErrors::DeviceNotPresent : DeviceErrors::DriverInitFailed);
  }
  long inputs = 0;
  long outputs = 0;
  if (driver.getChannels(&inputs, &outputs) != asio::ASE_OK) {
    platform::debugOutput("[ERROR] ASIOGetChannels failed.\n");
    return makeErrorCode(errorSource_, DeviceErrors::ChannelsUnreadable);
  }
  // Dropping channels would play part of the music: refuse instead. Mono
  // still plays on one output, or on two.
  if (channels > 1 && outputs < channels) {
    platform::debugOutput("[ERROR] the device has fewer outputs than the file has channels.\n");
    setDeviceDetail(("the file has " + std::to_string(channels) + " channels, the device " + std::to_string(outputs) +
                     (outputs == 1 ? " output" : " outputs"))
                        .c_str());
    return makeErrorCode(errorSource_, DeviceErrors::FewerOutputsThanChannels);
  }
  // Example: mono gives min(2, outputs), so one output or a pair; 6 channels on 8 outputs give 6.
  // The refusal above ensures that outputs is at least channels whenever there is more than one
  // channel.
  use = std::min<long>(channels == 1 ? 2 : channels, outputs);

  // Native DSD is tried only when asked for. nativeDsd_ becomes true only if the driver accepts
  // the DSD io format.
  if (dsdStream && dsdOutput == DsdOutput::Native) {
    asio::IoFormat format{};
    format.formatType = asio::kASIODSDFormat;
    if (driver.future(asio::kAsioSetIoFormat, &format) == asio::ASE_SUCCESS) {
      nativeDsd_ = true;
      platform::debugOutput("[INFO] play DSD Native.\n");
    }
    // A device with DSD but not at this rate may still take it as DoP at
    // the PCM rate (typical of DSD512 and DSD1024).
    if (nativeDsd_ && driver.canSampleRate(dsdRate) != asio::ASE_OK) {
      // If the driver refuses to switch back to PCM, nativeDsd_ stays true. chooseRate then asks
      // for dsdRate, which has just been found refused, and the open fails.
      asio::IoFormat pcm{};
      pcm.formatType = asio::kASIOPCMFormat;
      if (driver.future(asio::kAsioSetIoFormat, &pcm) == asio::ASE_SUCCESS) {
        nativeDsd_ = false;
        platform::debugOutput("[INFO] DSD rate not offered natively: play DoP.\n");
      }
    }
  }
  // This is the DoP case, skipped when PCM was asked for. A Yes answer or a device that takes DoP
  // unasked lets DoP through, and Unasked refuses the open. Any other answer turns dsdOutput into
  // Pcm, so chooseRate converts.
  if (dsdStream && !nativeDsd_ && dsdOutput != DsdOutput::Pcm && dopAnswer_ != DopAnswer::Yes &&
      !driver.takesDopUnasked()) {
    if (dopAnswer_ == DopAnswer::Unasked) {
      platform::debugOutput("[INFO] DoP not confirmed for this device: DSD refused.\n");
      return makeErrorCode(errorSource_, DeviceErrors::DopNotConfirmed);
    }
    // The user said the converter does not decode DoP.
    dsdOutput = DsdOutput::Pcm;
  }
  return 0;
}

unsigned AsioWrapper::chooseRate(asio::AsioDriver& driver, DsdOutput dsdOutput, bool dsdStream, unsigned pcmRate,
                                 unsigned dsdRate, bool resample, double& rate, unsigned& sourceBits) {
  // Native DSD runs the device at the DSD bit rate; DoP and PCM run it at pcmRate.
  rate = nativeDsd_ ? dsdRate : pcmRate;
  // Conversion happens when PCM is wanted or when the DoP rate is refused. If no CD-family rate
  // fits, rate stays put and the check below refuses it.
  if (dsdStream && !nativeDsd_ && (dsdOutput == DsdOutput::Pcm || driver.canSampleRate(rate) != asio::ASE_OK)) {
    // Neither native DSD nor DoP at this rate, or PCM asked for: convert.
    if (const std::uint32_t pcm = convert::pcmRateForDsd(dsdRate, offeredRates(driver)); pcm != 0) {
      rate = pcm;
      conversion_ = Conversion::DsdToPcm;
      sourceBits = 24;
      platform::debugOutput("[INFO] play DSD as PCM.\n");
    }
  } else if (!dsdStream && resample && driver.canSampleRate(rate) != asio::ASE_OK) {
    if (const std::uint32_t to = convert::resampleTarget(pcmRate, offeredRates(driver)); to != 0) {
      rate = to;
      conversion_ = Conversion::Resampled;
      platform::debugOutput("[INFO] resample to a rate the device offers.\n");
    }
  }
  if (driver.canSampleRate(rate) != asio::ASE_OK) {
    platform::debugOutput("[ERROR] ASIOCanSampleRate failed.\n");
    // Says what would play, next to the refusal.
    setDeviceDetail(("the device offers " + rateList(offeredRates(driver))).c_str());
    if (dsdStream) {
      // DoP carries 16 DSD bits in each PCM frame, so the DSD rate is rate × 16. For example,
      // 352800 × 16 = 5644800, which gives Dsd128RateRefused.
      const double bitRate = nativeDsd_ ? rate : rate * 16;
      if (bitRate == 5644800.0) return makeErrorCode(errorSource_, DeviceErrors::Dsd128RateRefused);
      if (bitRate == 11289600.0) return makeErrorCode(errorSource_, DeviceErrors::Dsd256RateRefused);
    }
    return makeErrorCode(errorSource_, DeviceErrors::SampleRateRefused);
  }
  if (driver.setSampleRate(rate) != asio::ASE_OK) {
    platform::debugOutput("[ERROR] ASIOSetSampleRate failed.\n");
    return makeErrorCode(errorSource_, DeviceErrors::SampleRateNotSet);
  }
  return 0;
}

namespace {
// Bits per sample of a device format we write; 0 for one we cannot.
int bitsOf(asio::ASIOSampleType type) {
  switch (type) {
    case asio::ASIOSTInt16LSB: return 16;
    case asio::ASIOSTInt24LSB: return 24;
    case asio::ASIOSTInt32LSB: return 32;
    // The one-bit DSD type still counts as writable, because its width is not 0.
    case asio::ASIOSTDSDInt8MSB1: return 1;
    default: return 0;
  }
}
}  // namespace

unsigned AsioWrapper::createDeviceBuffers(asio::AsioDriver& driver, long use, double rate, unsigned sourceBits) {
  long minSize = 0, maxSize = 0, preferred = 0, granularity = 0;
  if (driver.getBufferSize(&minSize, &maxSize, &preferred, &granularity) != asio::ASE_OK) {
    platform::debugOutput("[ERROR] ASIOGetBufferSize failed.\n");
    return makeErrorCode(errorSource_, DeviceErrors::BufferSizeUnreadable);
  }
  // Tables from any previous open are cleared before new ones are built.
  freeBufferTable();
  try {
    bufferTable_.assign(static_cast<std::size_t>(use), asio::BufferInfo{});
  } catch (const std::bad_alloc&) {
    platform::debugOutput("[ERROR] memory allocate failed.\n");
    return makeErrorCode(errorSource_, DeviceErrors::BufferTableAllocFailed);
  }
  for (long i = 0; i < use; ++i) {
    // One entry per output channel 0..use-1; createBuffers fills in the two buffer pointers of
    // each.
    bufferTable_[static_cast<std::size_t>(i)] = {false, i, {nullptr, nullptr}};
  }
  channelCount_ = static_cast<int>(use);
  framesPerBuffer_ = static_cast<int>(preferred);
  if (driver.createBuffers(bufferTable_.data(), use, preferred, &kCallbacks) != asio::ASE_OK) {
    platform::debugOutput("[ERROR] ASIOCreateBuffers failed.\n");
    freeBufferTable();
    return makeErrorCode(errorSource_, DeviceErrors::BuffersNotCreated);
  }
  // From here every refusal gives the driver's buffers back.
  const auto refuse = [&](const char* line, ErrorCode kind) {
    // From here on, every refusal gives back the driver's buffers and clears the tables.
    // deviceState_ is still NoBuffers, so close disposes nothing again.
    platform::debugOutput(line);
    driver.disposeBuffers();
    freeBufferTable();
    return makeErrorCode(errorSource_, kind);
  };
  asio::ChannelInfo channel{};
  // The first output channel's sample type decides the format written to every channel.
  channel.channel = bufferTable_[0].channelNum;
  channel.isInput = false;
  if (driver.getChannelInfo(&channel) != asio::ASE_OK) {
    return refuse("[ERROR] ASIOGetChannelInfo failed.\n", DeviceErrors::ChannelInfoUnreadable);
  }
  const int bits = bitsOf(channel.type);
  if (bits == 0) return refuse("[ERROR] sample data format is unsupported.\n", DeviceErrors::SampleTypeUnsupported);
  // Example: a 24-bit file, or DSD converted to PCM (raised to 24), on a 16-bit device is refused
  // rather than narrowed.
  if (bits < static_cast<int>(sourceBits)) {
    return refuse("[ERROR] the device's samples are narrower than the file's.\n", DeviceErrors::SampleWidthTooSmall);
  }
  sampleBits_ = bits;
  pcm_ = channel.type != asio::ASIOSTDSDInt8MSB1;
  // Example: 32-bit samples at 512 frames give 2048 bytes per channel per half; 1-bit DSD at 512
  // frames gives 64.
  bytesPerChannelBuffer_ = sampleBits_ * framesPerBuffer_ / 8;
  deviceRate_ = static_cast<unsigned>(rate);
  waitsForSource_ = driver.waitsForSource();
  runPeriods_ = 0;
  stallReported_ = false;
  deviceFormat_ = {};
  // When the driver cannot describe its format, the ASIO type name is used instead. strncpy leaves
  // the zeroed last byte as the terminator.
  if (!driver.describeFormat(&deviceFormat_)) {
    deviceFormat_ = {};
    std::strncpy(deviceFormat_.sampleFormat, asio::sampleTypeName(channel.type), sizeof deviceFormat_.sampleFormat - 1);
    deviceFormat_.periodFrames = framesPerBuffer_;
  }

  // There are two halves because the buffer switch's index picks which set of device pointers is
  // written.
  for (int half = 0; half < 2; ++half) {
    devicePointers_[half].clear();
    for (const auto& b : bufferTable_) devicePointers_[half].push_back(static_cast<unsigned char*>(b.buffers[half]));
  }
  // The planes are zero-filled here, so onBufferSwitch needs no allocation.
  planes_.assign(static_cast<std::size_t>(channelCount_),
                 std::vector<unsigned char>(static_cast<std::size_t>(bytesPerChannelBuffer_)));
  planePointers_.clear();
  for (auto& p : planes_) planePointers_.push_back(p.data());
  // Buffers to give back at close, even if the device never starts.
  deviceState_.store(Stopped);
  return 0;
}

bool AsioWrapper::isRate384kSupported() {
  asio::AsioDriver* driver = drivers_.driver();
  return driver != nullptr && driver->canSampleRate(384000.0) == asio::ASE_OK;
}

bool AsioWrapper::waitsForSource() {
  asio::AsioDriver* driver = drivers_.driver();
  return driver != nullptr && driver->waitsForSource();
}

unsigned AsioWrapper::fillWaitLimitMicroseconds() const {
  if (waitsForSource_) return 5'000'000;
  if (deviceRate_ == 0) return 0;
  // Example: 512 frames at 48000 give 250000 × 512 / 48000 = 2666 µs, a quarter of the 10.67 ms
  // period. A rate of 0 (never opened) gives 0.
  return static_cast<unsigned>(250'000.0 * framesPerBuffer_ / deviceRate_);
}

void AsioWrapper::publishSources(std::shared_ptr<IDecoderHost> host, bool cdMode, std::shared_ptr<ProcessCD> cd) {
  auto sources = std::make_unique<FillSources>();
  sources->host = host.get();
  sources->cd = cd.get();
  sources->cdMode = cdMode;
  // The held reference keeps the raw pointer in the set valid. Publishing the same host twice in a
  // row adds no second reference.
  if (host && (heldHosts_.empty() || heldHosts_.back() != host)) heldHosts_.push_back(std::move(host));
  if (cd && (heldCds_.empty() || heldCds_.back() != cd)) heldCds_.push_back(std::move(cd));
  // The release store means a reader that loads the pointer with acquire also sees the fields set
  // above.
  sources_.store(sources.get(), std::memory_order_release);
  // Earlier sets are kept rather than freed, since a fill may still be reading one; they all go at
  // close.
  publishedSources_.push_back(std::move(sources));
}

void AsioWrapper::retireSources() {
  // This runs only after the driver's thread has ended, so clearing and freeing cannot race a
  // fill.
  sources_.store(nullptr, std::memory_order_release);
  publishedSources_.clear();
  heldHosts_.clear();
  heldCds_.clear();
}

bool AsioWrapper::start(std::shared_ptr<IDecoderHost> host, bool cdMode, std::shared_ptr<ProcessCD> cd) {
  // Held until the state says Running: a fast clock can play a whole short
  // track, and the player close the device, before this thread runs again.
  std::lock_guard<std::mutex> transition(stateLock_);
  // Sources first, so the first buffer switch already has them.
  publishSources(std::move(host), cdMode, std::move(cd));
  // A device that is already running just takes the new sources, with no restart.
  if (deviceState_.load() == Running) return true;
  asio::AsioDriver* driver = drivers_.driver();
  if (driver == nullptr || driver->start() != asio::ASE_OK) {
    platform::debugOutput("[ERROR] ASIOStart failed.\n");
    return false;
  }
  // The test hook's delay widens the window between the driver's start and the state store, while
  // the lock is still held.
  if (const long delay = quelda::testHook(&quelda::TestHooks::deviceStartDelayMs); delay > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  // Running is stored only after the start succeeds; a failed start leaves the previous state.
  deviceState_.store(Running);
  return true;
}

bool AsioWrapper::stop() {
  std::lock_guard<std::mutex> transition(stateLock_);
  return stopLocked();
}

bool AsioWrapper::stopLocked() {
  // A device that is not running has nothing to stop, and this counts as success.
  if (deviceState_.load() != Running) return true;
  asio::AsioDriver* driver = drivers_.driver();
  if (driver == nullptr || driver->stop() != asio::ASE_OK) {
    platform::debugOutput("[ERROR] ASIOStop failed.\n");
    return false;
  }
  deviceState_.store(Stopped);
  return true;
}

bool AsioWrapper::close() {
  {
    std::lock_guard<std::mutex> transition(stateLock_);
    // stop's result is ignored, so the buffers are disposed and the driver released even when
    // stopping failed.
    stopLocked();
    asio::AsioDriver* driver = drivers_.driver();
    if (deviceState_.load() != NoBuffers) {
      if (driver == nullptr || driver->disposeBuffers() != asio::ASE_OK) {
        platform::debugOutput("[ERROR] ASIODisposeBuffers failed.\n");
      }
      // NoBuffers is stored even if disposal failed, so a second close does not try again.
      deviceState_.store(NoBuffers);
    }
    // Releasing the driver also ends its thread, so no fill runs past here.
    drivers_.removeCurrentDriver();
  }
  // With the driver gone no fill can post any more. The underrun run is closed and queued events
  // are delivered before the sources are retired.
  endUnderrunRun();
  flushEvents();
  {
    // No fill runs any more: the sources can go.
    std::lock_guard<std::mutex> transition(stateLock_);
    retireSources();
  }
  // The tables are cleared outside the lock, after the sources have gone.
  freeBufferTable();
  return true;
}

// NoBuffers, meaning never opened or already closed, does not count as stopped.
bool AsioWrapper::isStopped() { return deviceState_.load() == Stopped; }

int AsioWrapper::getDriverNames(char** names, int maxCount) {
  const auto all = drivers_.names();
  int written = 0;
  for (const auto& name : all) {
    if (written >= maxCount) break;
    char* out = names[written];
    // A name of 32 characters or more becomes its first 28 plus "..." and a terminator, 32 bytes
    // in all. Shorter names are copied with their terminator.
    if (name.size() >= 32) {
      std::memcpy(out, name.data(), 28);
      std::memcpy(out + 28, "...", 4);
    } else {
      std::memcpy(out, name.c_str(), name.size() + 1);
    }
    ++written;
  }
  // The count written is at most maxCount; any names beyond it are dropped.
  return written;
}

void AsioWrapper::setCallback(EventCallback callback) { callback_.store(callback); }

void AsioWrapper::freeBufferTable() {
  // The pointer tables are cleared together with the buffer table, since they point into the
  // driver's buffers and into planes_.
  bufferTable_.clear();
  devicePointers_[0].clear();
  devicePointers_[1].clear();
  planes_.clear();
  planePointers_.clear();
}
