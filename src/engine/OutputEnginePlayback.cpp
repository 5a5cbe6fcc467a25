// SPDX-License-Identifier: GPL-3.0-or-later
// File playback commands: prepare, play, pause, resume, seek, stop.
#include "contract/PluginType.h"
#include "engine/OutputEngine.h"
#include "engine/cd/ProcessCD.h"
#include "platform/debug/DebugOutput.h"

// An end of 0 means the whole file.
int OutputEngine::prepare(const std::string& path, EventCallback callback, const TrackId& id) {
  return prepareRange(path, callback, id, 0, 0);
}

int OutputEngine::prepareRange(const std::string& path, EventCallback callback, const TrackId& id, std::uint64_t first,
                               std::uint64_t end) {
  // Stored before the `initialised_` check, so the NotInitialised error reaches this callback.
  callback_.store(callback);
  if (!initialised_) {
    reportError(EngineErrors::NotInitialised);
    return EngineResult::NotInitialised;
  }
  decoderHost_->setCallback(&OutputEngine::forwardEvent, nullptr);
  decoderHost_->setExpandToRAM(expandToRAM_);
  decoderHost_->setRAMMaxSize(ramMaxSize_);
  // A prepared CD session is stopped before the file is prepared.
  if (prepared_ && cdMode_.load()) stop();
  const bool prepared =
      end == 0 ? decoderHost_->prepare(path.c_str(), id) : decoderHost_->prepareRange(path.c_str(), id, first, end);
  if (!prepared) return EngineResult::Failed;
  currentPath_ = path;
  prepared_ = true;
  cdMode_.store(false);
  return EngineResult::Done;
}

unsigned OutputEngine::openDevice(const audioInfo_t& info) {
  const bool dsd = PluginType::isDsd(info.formatType);
  // Native DSD sends 1-bit samples. The record gives the DSD rate at 1/16, so the open call
  // multiplies it by 16.
  const unsigned sourceBits = dsd && dsdOutput_ == DsdOutput::Native ? 1u : info.bitsPerSample;
  asio_->setDopAnswer(dopAnswer_);
  const unsigned opened = asio_->open(driverName_.c_str(), info.channels, dsdOutput_, dsd, info.sampleRate,
                                      info.sampleRate * 16, sourceBits, resample_);
  if (opened != 0) return opened;
  // The prepared tracks follow what the device was opened for.
  const auto conversion = asio_->conversion();
  const std::uint32_t rate = asio_->deviceRate();
  const bool converted =
      decoderHost_->setConversion(conversion == AsioWrapper::Conversion::DsdToPcm ? rate : 0,
                                  conversion == AsioWrapper::Conversion::Resampled ? info.sampleRate : 0,
                                  conversion == AsioWrapper::Conversion::Resampled ? rate : 0, asio_->waitsForSource());
  // If the host cannot follow the device's conversion, the device is closed again and the refusal
  // is returned as a device error.
  if (!converted) {
    asio_->close();
    return makeErrorCode(ErrorSource::OutputEngine, DeviceErrors::SampleRateRefused);
  }
  return 0;
}

int OutputEngine::play(std::uint64_t startSeconds, const TrackId& id) {
  if (!initialised_) return EngineResult::NotInitialised;
  if (!prepared_ || cdMode_.load()) return EngineResult::NothingPrepared;
  decoderHost_->setExpandToRAM(expandToRAM_);
  decoderHost_->setRAMMaxSize(ramMaxSize_);

  std::string path;
  decoderHost_->getFilePath(path);
  audioInfo_t info{};
  audioTagInfo_t tags;
  if (getAudioInfo(path, info, tags) != EngineResult::Done) {
    reportError(EngineErrors::StreamInfoUnreadable);
    return EngineResult::Failed;
  }
  // A zero duration leaves nothing to position in: start at the beginning.
  decoderHost_->setStartPos(info.duration > 0.0 ? static_cast<double>(startSeconds) / info.duration : 0.0);

  const unsigned opened = openDevice(info);
  if (opened != 0) {
    const ErrorCode kind = errorKindOf(opened);
    // Not an error to show: the player asks the user, or plays on without DoP.
    if (kind == DeviceErrors::DopNotConfirmed) return EngineResult::DopNotConfirmed;
    // Which file it was: the device's words only give the counts.
    if (kind == DeviceErrors::FewerOutputsThanChannels)
      AsioWrapper::setErrorDetail(path + ": " + AsioWrapper::deviceErrorDetail());
    if (EventCallback fn = callback_.load()) fn(0, Error, nullptr, opened, nullptr);
    // Only a missing device or failed buffers map to `DeviceMissing`; every other device error
    // maps to `Failed`.
    return kind == DeviceErrors::DeviceNotPresent || kind == DeviceErrors::BuffersNotCreated
               ? EngineResult::DeviceMissing
               : EngineResult::Failed;
  }
  decoderHost_->setOutputable(true);
  decoderHost_->setFillMayWait(successorAnswers_ && asio_->waitsForSource());
  decoderHost_->setFillWaitLimit(asio_->fillWaitLimitMicroseconds());
  if (!asio_->isRate384kSupported() && info.bitsPerSample > 24) {
    reportError(EngineErrors::Over24BitsWithout384k);
    return EngineResult::Failed;
  }
  recordSession(info.formatType, info, path);
  if (expandToRAM_) {
    if (paused_) {
      paused_ = false;
      return asio_->start(decoderHost_, false, nullptr) ? EngineResult::Done : EngineResult::Failed;
    }
    // The blank first: a short track can finish loading, and start the
    // device, before the next line would run.
    const std::uint32_t blankRate =
        asio_->conversion() == AsioWrapper::Conversion::None ? info.sampleRate : asio_->deviceRate();
    // For example, 500 ms at 44100 Hz gives a blank of 22050 frames. The rate is the device's own
    // when it converts.
    decoderHost_->setIntroBlankSize(static_cast<std::int64_t>(blankDuration_) * blankRate / 1000);
    ramStartId_ = id;
    ramStartPending_.store(true);
    // In RAM mode, `play` returns before any output. `forwardEvent` starts the device when the
    // load completes.
    decoderHost_->runThread();
    return EngineResult::Done;
  }
  if (!asio_->start(decoderHost_, false, nullptr)) return EngineResult::Failed;
  // Called outside any fill, so the request goes straight to the player with this track's id.
  forwardEvent(0, PreloadRequest, this, 0, &id);
  return EngineResult::Done;
}

int OutputEngine::pause() {
  if (!initialised_) {
    reportError(EngineErrors::NotInitialised);
    return EngineResult::NotInitialised;
  }
  if (!prepared_) {
    reportError(EngineErrors::NothingPrepared);
    return EngineResult::NothingPrepared;
  }
  if (cdMode_.load()) {
    if (cd_) cd_->setPause(true);
    paused_ = true;
    return EngineResult::Done;
  }
  decoderHost_->setPause(true);
  paused_ = true;
  return EngineResult::Done;
}

int OutputEngine::resume() {
  if (!asio_) return EngineResult::Failed;
  if (!cdMode_.load()) {
    paused_ = false;
    if (decoderHost_) decoderHost_->setPause(false);
    return EngineResult::Done;
  }
  // For a file, `resume` only lifts the host's pause. For a CD, it starts the device again.
  return asio_->start(nullptr, true, cd_) ? EngineResult::Done : EngineResult::Failed;
}

int OutputEngine::seek(std::uint64_t seconds) {
  platform::debugOutput("OutputEngine::seek\n");
  if (!initialised_) return EngineResult::NotInitialised;
  if (!prepared_) return EngineResult::NothingPrepared;
  if (cdMode_.load()) {
    if (cd_) cd_->seek(seconds);
    return EngineResult::Done;
  }
  decoderHost_->seek(seconds);
  return EngineResult::Done;
}

int OutputEngine::stop() {
  if (!initialised_) return EngineResult::NotInitialised;
  if (!prepared_) return EngineResult::NothingPrepared;
  const bool cd = cdMode_.load();
  // Without RAM expansion the host stops before the device closes, so no fill reads from a
  // stopping host.
  if (!cd && !expandToRAM_) decoderHost_->stop();
  if (!asio_->close()) {
    reportError(EngineErrors::DeviceCloseFailed);
    decoderHost_->stop();
    return EngineResult::Failed;
  }
  // Called in CD mode as well; a failed close also stops the host, in either mode.
  decoderHost_->setOutputable(false);
  if (cd && cd_) cd_->stopThread();
  // Only now: a load stopped on the way still tells the player it stopped.
  if (!cd && expandToRAM_) decoderHost_->stop();
  ramStartPending_.store(false);
  paused_ = false;
  prepared_ = false;
  return EngineResult::Done;
}
