// Audio CD commands: the CD source in place of the decoder host.
#include "engine/OutputEngine.h"
#include "engine/cd/ProcessCD.h"

int OutputEngine::prepareCD(const std::string& driverName, int track, EventCallback callback) {
  driverName_ = driverName;
  if (!initialised_) {
    reportError(0x70100);
    return 8;
  }
  if (prepared_ && !cdMode_.load()) stop();
  std::shared_ptr<ProcessCD> source;
  try {
    source = std::make_shared<ProcessCD>();
  } catch (const std::exception&) {
    reportError(0x40100);
    return 1;
  }
  {
    std::lock_guard<std::mutex> guard(sourcesLock_);
    cd_ = source;
  }
  if (!source->initialize()) {
    reportError(0x70100);
    return 1;
  }
  if (!source->openDrive(cdDrive_) || !source->selectTrack(static_cast<unsigned>(track))) {
    reportError(0x30600);
    return 1;
  }
  callback_.store(callback);
  source->setCallback(&OutputEngine::forwardEvent, this);
  prepared_ = true;
  cdMode_.store(true);
  cdTrack_ = track;
  return 0;
}

int OutputEngine::playCD(std::uint64_t startSeconds) {
  if (!initialised_) return 8;
  if (!prepared_ || !cdMode_.load()) return 9;
  if (!paused_) {
    const unsigned opened = asio_->open(driverName_.c_str(), 2, false, false, 44100, 0, 16);
    if ((opened & 0xFFFF00u) != 0) {
      if (EventCallback fn = callback_.load()) fn(0, Error, nullptr, opened, nullptr);
      return 1;
    }
    cd_->setExpandToRAM(expandToRAM_);
    cd_->setRAMMaxSize(ramMaxSize_);
    cd_->resetBuffer();
  }
  const double seconds = getCDTrackSeconds(cdTrack_);
  cd_->setStartPos(seconds > 0.0 ? static_cast<double>(startSeconds) / seconds : 0.0);
  if (!cd_->getExpandToRAM()) {
    cd_->setIntroBlankSize(0);
    cd_->runThread();
    return asio_->start(nullptr, true, cd_) ? 0 : 1;
  }
  if (paused_) {
    paused_ = false;
    cd_->setPause(false);
    return 0;
  }
  cd_->runThread();
  return 0;
}
