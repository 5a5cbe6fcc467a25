// SPDX-License-Identifier: GPL-3.0-or-later
// Audio CD commands: the CD source in place of the decoder host.
#include "engine/OutputEngine.h"
#include "engine/cd/ProcessCD.h"

// The driver name is stored before the `initialised_` check, so it is kept even when preparation
// fails.
int OutputEngine::prepareCD(const std::string& driverName, int track, EventCallback callback) {
  driverName_ = driverName;
  if (!initialised_) {
    reportError(EngineErrors::NotInitialised);
    return EngineResult::NotInitialised;
  }
  // A prepared file session is stopped first; an earlier CD session is simply replaced.
  if (prepared_ && !cdMode_.load()) stop();
  std::shared_ptr<ProcessCD> source;
  try {
    source = std::make_shared<ProcessCD>();
  } catch (const std::exception&) {
    reportError(EngineErrors::CdSourceNotCreated);
    return EngineResult::Failed;
  }
  {
    std::lock_guard<std::mutex> guard(sourcesLock_);
    // Published before `initialize`, so `cd_` holds the new source even if the drive or track then
    // fails.
    cd_ = source;
  }
  if (!source->initialize()) {
    reportError(EngineErrors::NotInitialised);
    return EngineResult::Failed;
  }
  if (!source->openDrive(cdDrive_) || !source->selectTrack(static_cast<unsigned>(track))) {
    AsioWrapper::setErrorDetail(source->openError());
    reportError(EngineErrors::CdDriveFailed);
    return EngineResult::Failed;
  }
  // The callback and the CD mode flags are set only once the drive and track are open.
  callback_.store(callback);
  source->setCallback(&OutputEngine::forwardEvent, this);
  prepared_ = true;
  cdMode_.store(true);
  cdTrack_ = track;
  return EngineResult::Done;
}

// When not resuming, the device is opened for CD audio (2 channels, 44100 Hz, 16 bits), and the
// source buffer is reset.
int OutputEngine::playCD(std::uint64_t startSeconds) {
  if (!initialised_) return EngineResult::NotInitialised;
  if (!prepared_ || !cdMode_.load()) return EngineResult::NothingPrepared;
  if (!paused_) {
    const unsigned opened = asio_->open(driverName_.c_str(), 2, DsdOutput::Dop, false, 44100, 0, 16);
    if (errorKindOf(opened) != 0) {
      if (EventCallback fn = callback_.load()) fn(0, Error, nullptr, opened, nullptr);
      return EngineResult::Failed;
    }
    cd_->setExpandToRAM(expandToRAM_);
    cd_->setRAMMaxSize(ramMaxSize_);
    cd_->resetBuffer();
    audioInfo_t disc{};
    disc.channels = 2;
    disc.sampleRate = 44100;
    disc.bitsPerSample = 16;
    recordSession(0, disc);
  }
  const double seconds = getCDTrackSeconds(cdTrack_);
  // The start is passed as a fraction of the track. For example, 60 s into a 240 s track gives
  // 0.25; a zero length starts at 0.
  cd_->setStartPos(seconds > 0.0 ? static_cast<double>(startSeconds) / seconds : 0.0);
  if (!cd_->getExpandToRAM()) {
    cd_->setIntroBlankSize(0);
    cd_->runThread();
    // Without RAM expansion the device is started at once. With RAM expansion it starts from
    // `forwardEvent` when the load completes.
    return asio_->start(nullptr, true, cd_) ? EngineResult::Done : EngineResult::Failed;
  }
  if (paused_) {
    paused_ = false;
    cd_->setPause(false);
    return EngineResult::Done;
  }
  cd_->runThread();
  return EngineResult::Done;
}
