// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/virtual/VirtualDriver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/thread/RealtimePriority.h"

namespace asio {
namespace {

bool listed(const std::vector<double>& rates, double rate) {
  return std::any_of(rates.begin(), rates.end(), [&](double r) { return r == rate; });
}

// Marks the clock thread, so a stop from inside a buffer switch is known
// without reading the thread object that start() may still be assigning.
thread_local const VirtualDriver* clockOwner = nullptr;

// Fill times kept for the record's percentile; a ten-minute session at the
// shortest period stays well inside this.
constexpr std::size_t kMaxFillSamples = 4'000'000;

// The level of each virtual device's control, shared by every instance of
// it the way a card's mixer is: the window may move it while another
// instance plays.
std::mutex levelsLock;
std::map<std::string, double> levels;

constexpr double kMinDb = -100.0;
constexpr double kStepDb = 0.5;

}  // namespace

bool VirtualDriver::volumeRange(VolumeRange* range) {
  if (!config_.volumeControl || range == nullptr) return false;
  range->minDb = kMinDb;
  range->maxDb = 0.0;
  return true;
}

bool VirtualDriver::getVolumeDb(double* db) {
  if (!config_.volumeControl || db == nullptr) return false;
  std::lock_guard<std::mutex> guard(levelsLock);
  const auto found = levels.find(config_.name);
  *db = found != levels.end() ? found->second : 0.0;
  return true;
}

bool VirtualDriver::setVolumeDb(double db) {
  if (!config_.volumeControl) return false;
  std::lock_guard<std::mutex> guard(levelsLock);
  levels[config_.name] = std::round(std::clamp(db, kMinDb, 0.0) / kStepDb) * kStepDb;
  return true;
}

VirtualDriver::VirtualDriver(VirtualDriverConfig config) : config_(std::move(config)) {}

VirtualDriver::~VirtualDriver() {
  stop();
  joinClock();
  disposeBuffers();
}

ASIOError VirtualDriver::init(DriverInfo* info) {
  if (!config_.present) return ASE_NotPresent;
  if (info != nullptr) {
    info->asioVersion = 2;
    info->driverVersion = 1;
    std::strncpy(info->name, "Quelda Virtual Audio", sizeof info->name - 1);
    info->errorMessage[0] = '\0';
  }
  if (!config_.error.empty()) {
    if (info != nullptr) std::snprintf(info->errorMessage, sizeof info->errorMessage, "%s", config_.error.c_str());
    return ASE_InvalidParameter;
  }
  initialised_ = true;
  return ASE_OK;
}

ASIOError VirtualDriver::getChannels(long* numInputs, long* numOutputs) {
  if (!initialised_) return ASE_NotPresent;
  if (numInputs != nullptr) *numInputs = 0;
  if (numOutputs != nullptr) *numOutputs = config_.outputs;
  return ASE_OK;
}

ASIOError VirtualDriver::canSampleRate(double rate) {
  if (!initialised_) return ASE_NotPresent;
  return listed(dsdMode_ ? config_.dsdRates : config_.rates, rate) ? ASE_OK : ASE_NoClock;
}

ASIOError VirtualDriver::getSampleRate(double* rate) {
  if (!initialised_ || rate == nullptr) return ASE_NotPresent;
  *rate = rate_;
  return ASE_OK;
}

ASIOError VirtualDriver::setSampleRate(double rate) {
  if (canSampleRate(rate) != ASE_OK) return ASE_NoClock;
  rate_ = rate;
  return ASE_OK;
}

ASIOError VirtualDriver::getBufferSize(long* minSize, long* maxSize, long* preferredSize, long* granularity) {
  if (!initialised_) return ASE_NotPresent;
  const long size = dsdMode_ ? config_.dsdBufferFrames : config_.bufferFrames;
  if (minSize != nullptr) *minSize = size;
  if (maxSize != nullptr) *maxSize = size;
  if (preferredSize != nullptr) *preferredSize = size;
  if (granularity != nullptr) *granularity = 0;
  return ASE_OK;
}

long VirtualDriver::bufferBytes() const {
  return dsdMode_ ? frames_ / 8 : frames_ * sampleTypeBits(config_.sampleType) / 8;
}

ASIOError VirtualDriver::createBuffers(BufferInfo* infos, long numChannels, long bufferSize,
                                       const Callbacks* callbacks) {
  if (!initialised_) return ASE_NotPresent;
  if (infos == nullptr || callbacks == nullptr || numChannels < 1 || numChannels > config_.outputs || bufferSize < 8) {
    return ASE_InvalidParameter;
  }
  disposeBuffers();
  channels_ = numChannels;
  frames_ = bufferSize;
  callbacks_ = *callbacks;
  const auto bytes = static_cast<std::size_t>(bufferBytes());
  for (int half = 0; half < 2; ++half) {
    buffers_[half].assign(static_cast<std::size_t>(numChannels), std::vector<std::uint8_t>(bytes, 0));
    planes_[half].clear();
    for (auto& b : buffers_[half]) planes_[half].push_back(b.data());
  }
  for (long i = 0; i < numChannels; ++i) {
    if (infos[i].isInput || infos[i].channelNum < 0 || infos[i].channelNum >= config_.outputs) {
      return ASE_InvalidParameter;
    }
    infos[i].buffers[0] = buffers_[0][static_cast<std::size_t>(i)].data();
    infos[i].buffers[1] = buffers_[1][static_cast<std::size_t>(i)].data();
  }
  {
    std::lock_guard<std::mutex> guard(statsLock_);
    stats_ = {};
    stats_.sampleType = sampleTypeName(dsdMode_ ? ASIOSTDSDInt8MSB1 : config_.sampleType);
    stats_.rate = rate_;
    stats_.bufferFrames = frames_;
    stats_.clock = config_.fastClock ? "fast" : "realtime";
    fillMicroseconds_.clear();
  }
  sourceUnderruns_.store(0);
  // A session asked to be captured does not play uncaptured.
  if (!config_.captureFolder.empty() &&
      !capture_.open(config_.captureFolder, dsdMode_, static_cast<int>(channels_), rate_,
                     dsdMode_ ? 1 : sampleTypeBits(config_.sampleType) / 8, config_.captureAudio)) {
    capture_.close({});
    channels_ = 0;
    return ASE_HWMalfunction;
  }
  return ASE_OK;
}

ASIOError VirtualDriver::disposeBuffers() {
  stop();
  joinClock();
  if (channels_ == 0) return ASE_InvalidMode;
  if (capture_.isOpen() && !capture_.close(record())) reportCaptureFailure();
  for (auto& half : buffers_) half.clear();
  for (auto& half : planes_) half.clear();
  channels_ = 0;
  return ASE_OK;
}

ASIOError VirtualDriver::getChannelInfo(ChannelInfo* info) {
  if (!initialised_) return ASE_NotPresent;
  if (info == nullptr || info->isInput || info->channel < 0 || info->channel >= config_.outputs) {
    return ASE_InvalidParameter;
  }
  info->isActive = info->channel < channels_;
  info->channelGroup = 0;
  info->type = dsdMode_ ? ASIOSTDSDInt8MSB1 : config_.sampleType;
  std::snprintf(info->name, sizeof info->name, "Out %ld", info->channel + 1);
  return ASE_OK;
}

ASIOError VirtualDriver::start() {
  if (channels_ == 0 || callbacks_.bufferSwitch == nullptr) return ASE_InvalidMode;
  if (clockOwner == this) return running_.load() ? ASE_OK : ASE_InvalidMode;
  std::lock_guard<std::mutex> guard(clockLock_);
  if (running_.load()) return ASE_OK;
  if (clock_.joinable()) clock_.join();
  stopRequested_.store(false);
  running_.store(true);
  clock_ = std::thread([this] { clockLoop(); });
  return ASE_OK;
}

ASIOError VirtualDriver::stop() {
  // Asked from inside a buffer switch: the loop ends after it; joined later.
  if (clockOwner == this) {
    stopRequested_.store(true);
    return ASE_OK;
  }
  joinClock();
  return ASE_OK;
}

void VirtualDriver::joinClock() {
  if (clockOwner == this) return;
  std::lock_guard<std::mutex> guard(clockLock_);
  if (clock_.joinable()) {
    stopRequested_.store(true);
    clock_.join();
  }
}

ASIOError VirtualDriver::outputReady() {
  outputReady_.store(true);
  return ASE_OK;
}

ASIOError VirtualDriver::future(long selector, void* opt) {
  if (!initialised_) return ASE_NotPresent;
  if (selector != kAsioSetIoFormat || opt == nullptr) return ASE_NotPresent;
  const auto* format = static_cast<const IoFormat*>(opt);
  if (format->formatType == kASIODSDFormat && config_.dsd) {
    dsdMode_ = true;
    return ASE_SUCCESS;
  }
  if (format->formatType == kASIOPCMFormat) {
    dsdMode_ = false;
    return ASE_SUCCESS;
  }
  return ASE_NotPresent;
}

bool VirtualDriver::describeFormat(DeviceFormat* format) {
  if (format == nullptr || channels_ == 0) return false;
  const char* name = sampleTypeName(dsdMode_ ? ASIOSTDSDInt8MSB1 : config_.sampleType);
  std::strncpy(format->sampleFormat, name, sizeof format->sampleFormat - 1);
  format->sampleFormat[sizeof format->sampleFormat - 1] = '\0';
  format->periodFrames = frames_;
  format->ringFrames = 0;  // two host halves and nothing behind them
  return true;
}

// The host hears of it as of a device that went away: the session cannot go
// on as asked.
void VirtualDriver::reportCaptureFailure() {
  std::string text = capture_.error();
  if (callbacks_.asioMessage != nullptr) callbacks_.asioMessage(kAsioResetRequest, 0, text.data(), nullptr);
}

CaptureRecord VirtualDriver::record() const {
  CaptureRecord r;
  std::vector<float> sorted;
  {
    std::lock_guard<std::mutex> guard(statsLock_);
    r = stats_;
    sorted = fillMicroseconds_;
  }
  r.sourceUnderruns = sourceUnderruns_.load();
  // Sorted outside the lock, which the clock thread takes after every fill.
  if (config_.volumeControl) {
    std::lock_guard<std::mutex> levelGuard(levelsLock);
    const auto found = levels.find(config_.name);
    r.volumeDb = found != levels.end() ? found->second : 0.0;
  }
  if (!sorted.empty()) {
    const std::size_t k = std::min(sorted.size() - 1, sorted.size() * 999 / 1000);
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(k), sorted.end());
    r.fillMicrosecondsP999 = sorted[k];
  }
  return r;
}

void VirtualDriver::clockLoop() {
  using Clock = std::chrono::steady_clock;
  const std::chrono::duration<double> period(static_cast<double>(frames_) / rate_);
  const auto step = std::chrono::duration_cast<Clock::duration>(period);
  const long bytes = bufferBytes();
  clockOwner = this;
  // A fast clock never sleeps: in the real-time class it would starve the
  // decoder threads it waits for.
  if (!config_.fastClock) {
    const auto route = platform::raiseToRealtimePriority();
    std::lock_guard<std::mutex> guard(statsLock_);
    stats_.realtimePriority = route != platform::RealtimeRoute::None;
    stats_.realtimeRoute = platform::realtimeRouteName(route);
  }
  auto deadline = Clock::now();
  long index = 0;
  bool captureFailed = false;
  while (!stopRequested_.load()) {
    outputReady_.store(false);
    const auto begin = Clock::now();
    callbacks_.bufferSwitch(index, true);
    const auto end = Clock::now();
    const double micros = std::chrono::duration<double, std::micro>(end - begin).count();
    const bool ready = outputReady_.load();
    {
      std::lock_guard<std::mutex> guard(statsLock_);
      ++stats_.callbacks;
      if (!ready) ++stats_.failedFills;
      // This half had to be ready when the other one ran out, a period after
      // the switch was due. A slow fill or a switch that began late (the
      // thread stopped or starved) misses that; every period missed counts.
      if (!config_.fastClock && end > deadline + step) {
        stats_.lateFills += static_cast<std::uint64_t>((end - deadline) / step);
      }
      stats_.longestFillMicroseconds = std::max(stats_.longestFillMicroseconds, micros);
      if (fillMicroseconds_.size() < kMaxFillSamples) fillMicroseconds_.push_back(static_cast<float>(micros));
    }
    // A failed fill is not played as written: the capture keeps what the host delivered.
    if (ready && !captureFailed && !capture_.append(planes_[index].data(), bytes)) {
      captureFailed = true;
      reportCaptureFailure();
    }
    index ^= 1;
    if (!config_.fastClock) {
      deadline += step;
      // After a stall, keep the pace from now rather than racing to catch up.
      if (Clock::now() > deadline + step) deadline = Clock::now();
      std::this_thread::sleep_until(deadline);
    }
  }
  running_.store(false);
}

}  // namespace asio
