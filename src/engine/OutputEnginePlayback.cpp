// File playback commands: prepare, play, pause, resume, seek, stop.
#include "contract/PluginType.h"
#include "engine/OutputEngine.h"
#include "engine/cd/ProcessCD.h"
#include "platform/debug/DebugOutput.h"

int OutputEngine::prepare(const std::string& path, EventCallback callback, const TrackId& id) {
  callback_.store(callback);
  if (!initialised_) {
    reportError(0x70100);
    return 8;
  }
  decoderHost_->setCallback(&OutputEngine::forwardEvent, nullptr);
  decoderHost_->setExpandToRAM(expandToRAM_);
  decoderHost_->setRAMMaxSize(ramMaxSize_);
  if (prepared_ && cdMode_.load()) stop();
  if (!decoderHost_->prepare(path.c_str(), id)) return 1;
  currentPath_ = path;
  prepared_ = true;
  cdMode_.store(false);
  return 0;
}

unsigned OutputEngine::openDevice(const audioInfo_t& info) {
  const bool dsd = PluginType::isDsd(info.formatType);
  const unsigned sourceBits = dsd && dsdNativeMode_ ? 1u : info.bitsPerSample;
  return asio_->open(driverName_.c_str(), info.channels, dsdNativeMode_, dsd, info.sampleRate, info.sampleRate * 16,
                     sourceBits);
}

int OutputEngine::play(std::uint64_t startSeconds, const TrackId& id) {
  if (!initialised_) return 8;
  if (!prepared_ || cdMode_.load()) return 9;
  decoderHost_->setExpandToRAM(expandToRAM_);
  decoderHost_->setRAMMaxSize(ramMaxSize_);

  std::string path;
  decoderHost_->getFilePath(path);
  audioInfo_t info{};
  audioTagInfo_t tags;
  if (getAudioInfo(path, info, tags) != 0) {
    reportError(0x70200);
    return 1;
  }
  // A zero duration leaves nothing to position in: start at the beginning.
  decoderHost_->setStartPos(info.duration > 0.0 ? static_cast<double>(startSeconds) / info.duration : 0.0);

  const unsigned opened = openDevice(info);
  if (opened != 0) {
    if (EventCallback fn = callback_.load()) fn(0, Error, nullptr, opened, nullptr);
    const unsigned detail = (opened >> 8) & 0xFFFF;
    return (detail == 0x0802 || detail == 0x0804) ? 6 : 1;
  }
  decoderHost_->setOutputable(true);
  if (!asio_->isRate384kSupported() && info.bitsPerSample > 24) {
    reportError(0x70300);
    return 1;
  }
  if (expandToRAM_) {
    if (paused_) {
      paused_ = false;
      return asio_->start(decoderHost_, false, nullptr) ? 0 : 1;
    }
    // The blank first: a short track can finish loading, and start the
    // device, before the next line would run.
    decoderHost_->setIntroBlankSize(static_cast<std::int64_t>(blankDuration_) * info.sampleRate / 1000);
    decoderHost_->runThread();
    return 0;
  }
  if (!asio_->start(decoderHost_, false, nullptr)) return 1;
  forwardEvent(0, PreloadRequest, this, 0, &id);
  return 0;
}

int OutputEngine::pause() {
  if (!initialised_) {
    reportError(0x70100);
    return 8;
  }
  if (!prepared_) {
    reportError(0x70200);
    return 9;
  }
  if (cdMode_.load()) {
    if (cd_) cd_->setPause(true);
    paused_ = true;
    return 0;
  }
  decoderHost_->setPause(true);
  paused_ = true;
  return 0;
}

int OutputEngine::resume() {
  if (!asio_) return 1;
  if (!cdMode_.load()) {
    paused_ = false;
    if (decoderHost_) decoderHost_->setPause(false);
    return 0;
  }
  return asio_->start(nullptr, true, cd_) ? 0 : 1;
}

int OutputEngine::seek(std::uint64_t seconds) {
  platform::debugOutput("OutputEngine::seek\n");
  if (!initialised_) return 8;
  if (!prepared_) return 9;
  if (cdMode_.load()) {
    if (cd_) cd_->seek(seconds);
    return 0;
  }
  decoderHost_->seek(seconds);
  return 0;
}

int OutputEngine::stop() {
  if (!initialised_) return 8;
  if (!prepared_) return 9;
  const bool cd = cdMode_.load();
  if (!cd && !expandToRAM_) decoderHost_->stop();
  if (!asio_->close()) {
    reportError(0x70300);
    decoderHost_->stop();
    return 1;
  }
  decoderHost_->setOutputable(false);
  if (cd && cd_) cd_->stopThread();
  if (!cd && expandToRAM_) decoderHost_->stop();
  paused_ = false;
  prepared_ = false;
  return 0;
}
