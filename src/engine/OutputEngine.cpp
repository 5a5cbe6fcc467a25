// SPDX-License-Identifier: GPL-3.0-or-later
// The engine object: creation, the decoder host module, settings, the event
// forwarder and the simple forwards.
#include "engine/OutputEngine.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/cd/ProcessCD.h"
#include "platform/dynlib/ModuleEntry.h"

namespace {
// Serialises creation in `instance()` and the clearing of `self` in the destructor.
std::mutex instanceLock;
// Read without the lock by the static `forwardEvent`, which has no object of its own.
std::atomic<OutputEngine*> self{nullptr};

// Its address points into this module and is handed to the loader together with the host library's
// name.
void moduleAnchor() {}
}  // namespace

// Creates the single engine lazily on first call. Later calls return the same object until its
// destructor clears `self`.
OutputEngine* OutputEngine::instance() {
  std::lock_guard<std::mutex> guard(instanceLock);
  if (self.load() == nullptr) self.store(new OutputEngine());
  return self.load();
}

OutputEngine::OutputEngine() { initialize(); }

// `release` tears down only after a successful stop. The wrapper is therefore closed and every
// source dropped here regardless of what `release` returned.
OutputEngine::~OutputEngine() {
  release();
  if (asio_) asio_->close();
  {
    std::lock_guard<std::mutex> guard(sourcesLock_);
    cd_.reset();
    asio_.reset();
  }
  dropDecoderHost();
  std::lock_guard<std::mutex> guard(instanceLock);
  // Cleared only if it still names this object, so a newer engine is never unregistered by an
  // older one's destructor.
  if (self.load() == this) self.store(nullptr);
}

void OutputEngine::reportError(ErrorCode code) {
  if (EventCallback fn = callback_.load()) {
    fn(0, Error, nullptr, makeErrorCode(errorSource_, code), nullptr);
  }
}

// The host is swapped out under the lock but destroyed outside it. The forwarder, which takes the
// same lock, is then not blocked while the host shuts down. The host's code comes from the module,
// so this reference goes before `unload`.
void OutputEngine::dropDecoderHost() {
  std::shared_ptr<IDecoderHost> host;
  {
    std::lock_guard<std::mutex> guard(sourcesLock_);
    host.swap(decoderHost_);
  }
  host.reset();
  decoderHostModule_.unload();
}

// Builds a new wrapper and publishes it as current. Any earlier decoder host is unloaded, and a
// new host is then loaded and configured. On any failure the new wrapper stays, `initialised_`
// stays false, and the error goes to the player's callback, if one is set.
int OutputEngine::initialize() {
  auto wrapper = std::make_shared<AsioWrapper>(asio::DriverRegistry::fromConfig());
  AsioWrapper::setCurrent(wrapper.get());
  wrapper->setCallback(&OutputEngine::forwardEvent);
  {
    std::lock_guard<std::mutex> guard(sourcesLock_);
    asio_ = std::move(wrapper);
  }
  // Dropping the previous host first keeps `load` from running while an older copy of the module
  // is still in use.
  dropDecoderHost();
  if (!decoderHostModule_.load("DecoderHost.so", reinterpret_cast<const void*>(&moduleAnchor))) {
    reportError(EngineErrors::DecoderHostNotLoaded);
    return EngineResult::Failed;
  }
  auto create =
      reinterpret_cast<CreateDecoderHostFn>(platform::versionedCreateInstance(decoderHostModule_, kDecoderHostVersion));
  // A null factory means either that no factory exists or that only an unversioned
  // `CreateInstance` exists. The plain symbol tells these two cases apart.
  if (create == nullptr) {
    // A host built for another IDecoderHost counts as one that could not be loaded.
    reportError(decoderHostModule_.symbol("CreateInstance") != nullptr ? EngineErrors::DecoderHostNotLoaded
                                                                       : EngineErrors::DecoderHostNoFactory);
    return EngineResult::Failed;
  }
  IDecoderHost* host = create();
  if (host == nullptr) {
    reportError(EngineErrors::DecoderHostNotCreated);
    return EngineResult::Failed;
  }
  {
    std::lock_guard<std::mutex> guard(sourcesLock_);
    // `initialised_` becomes true only after a host is stored, so the commands that check it may
    // dereference `decoderHost_`.
    decoderHost_.reset(host);
  }
  // Setting that was stored before the host existed is applied now, so earlier
  // `setTrimEncoderDelay` calls take effect.
  decoderHost_->loadDllModules();
  decoderHost_->setBlankDuration(blankDuration_);
  decoderHost_->setTrimEncoderDelay(trimEncoderDelay_);
  if (callback_.load() != nullptr) decoderHost_->setCallback(&OutputEngine::forwardEvent, nullptr);
  initialised_ = true;
  return EngineResult::Done;
}

// Stop must succeed before anything is torn down; any other result is returned with the sources
// left in place. The CD source and decoder host go before the wrapper, and the callback is cleared
// last.
int OutputEngine::release() {
  const int stopped = stop();
  if (stopped != EngineResult::Done) return stopped;
  {
    std::lock_guard<std::mutex> guard(sourcesLock_);
    cd_.reset();
  }
  dropDecoderHost();
  {
    std::lock_guard<std::mutex> guard(sourcesLock_);
    asio_.reset();
  }
  AsioWrapper::setCurrent(nullptr);
  callback_.store(nullptr);
  initialised_ = false;
  return EngineResult::Done;
}

// The player's callback is stored here, while both sources are pointed at `forwardEvent`. Their
// events therefore always pass through the engine first.
void OutputEngine::setCallback(EventCallback callback) {
  callback_.store(callback);
  if (decoderHost_) decoderHost_->setCallback(&OutputEngine::forwardEvent, nullptr);
  if (asio_) asio_->setCallback(&OutputEngine::forwardEvent);
}

void OutputEngine::forwardEvent(std::uint64_t value, State state, void* user, unsigned code, const TrackId* trackId) {
  // Raised inside a fill: the handlers run on the wrapper's dispatcher, which
  // comes back here outside any fill.
  if (AsioWrapper::deferFromFill(value, state, user, code, trackId)) return;
  OutputEngine* engine = self.load();
  if (engine == nullptr) return;
  // For file playback in RAM mode, only the load the device is waiting on reaches the player.
  // Progress reads the flag without clearing it. Completed or Stopped clears it, so the first of
  // them passes and later loads of successor tracks are dropped. In CD mode, all load events pass.
  const bool ramLoad = state == RamLoadProgress || state == RamLoadCompleted || state == RamLoadStopped;
  if (ramLoad && !engine->cdMode_.load()) {
    const bool awaited =
        state == RamLoadProgress ? engine->ramStartPending_.load() : engine->ramStartPending_.exchange(false);
    if (!awaited) return;
  }
  if (state == RamLoadCompleted) {
    // Expand to RAM: output starts once the whole track is in memory.
    std::shared_ptr<AsioWrapper> wrapper;
    std::shared_ptr<IDecoderHost> host;
    std::shared_ptr<ProcessCD> cd;
    {
      // The shared pointers are copied under the lock, so `start` runs without holding it and the
      // objects stay alive for the call.
      std::lock_guard<std::mutex> guard(engine->sourcesLock_);
      wrapper = engine->asio_;
      host = engine->decoderHost_;
      cd = engine->cd_;
    }
    if (wrapper && engine->cdMode_.load()) {
      wrapper->start(nullptr, true, cd);
    } else if (wrapper) {
      wrapper->start(host, false, nullptr);
    }
  }
  EventCallback fn = engine->callback_.load();
  if (fn != nullptr) fn(value, state, user, code, trackId);
  // Playing from RAM: the next track loads while this one plays.
  if (fn != nullptr && state == RamLoadCompleted && !engine->cdMode_.load()) {
    // The request names the started track through `ramStartId_`, with the engine as user data. It
    // follows the completion, so the player sees Completed first.
    fn(0, PreloadRequest, engine, 0, &engine->ramStartId_);
  }
}

// The `initialised_` check guards `asio_`, which `release` resets.
int OutputEngine::getDriverNames(char** names, int maxCount) {
  if (!initialised_) {
    reportError(EngineErrors::NotInitialised);
    return 0;
  }
  return asio_->getDriverNames(names, maxCount);
}

int OutputEngine::getAudioInfo(const std::string& path, audioInfo_t& info, audioTagInfo_t& tags) {
  if (!initialised_) {
    reportError(EngineErrors::NotInitialised);
    return EngineResult::NotInitialised;
  }
  if (!decoderHost_) return EngineResult::Failed;
  // Routes any events the host raises while reading the file through the forwarder. The offset and
  // size it returns are discarded.
  decoderHost_->setCallback(&OutputEngine::forwardEvent, nullptr);
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  return decoderHost_->getAudioInfo(path.c_str(), info, tags, offset, size) ? EngineResult::Done : EngineResult::Failed;
}

// The driver name, RAM mode and RAM limit are only stored, and the next `prepare` or `play`
// applies them. The DSD output mode also goes to the host at once.
int OutputEngine::setOutputSettings(const std::string& driverName, bool expandToRAM, std::uint64_t ramMaxSize,
                                    DsdOutput dsdOutput) {
  if (!initialised_) {
    reportError(EngineErrors::NotInitialised);
    return EngineResult::NotInitialised;
  }
  driverName_ = driverName;
  expandToRAM_ = expandToRAM;
  ramMaxSize_ = ramMaxSize;
  dsdOutput_ = dsdOutput;
  decoderHost_->setDsdOutput(dsdOutput);
  return EngineResult::Done;
}

void OutputEngine::setDopAnswer(DopAnswer answer) { dopAnswer_ = answer; }

// Each output pointer may be null. `recordSession` passes all three as null just to learn whether
// the device has volume control.
bool OutputEngine::getVolume(const std::string& driverName, double* db, double* minDb, double* maxDb) {
  asio::VolumeRange range;
  double level = 0;
  if (!asio_ || !asio_->volume(driverName, &range, &level)) return false;
  if (db != nullptr) *db = level;
  if (minDb != nullptr) *minDb = range.minDb;
  if (maxDb != nullptr) *maxDb = range.maxDb;
  return true;
}

bool OutputEngine::setVolume(const std::string& driverName, double db) {
  return asio_ && asio_->setVolume(driverName, db);
}

// Reads the position from whichever source the current mode uses, and gives 0 when that source is
// missing.
std::uint64_t OutputEngine::getCurrentSeconds() {
  if (cdMode_) return cd_ ? cd_->getCurrentSeconds() : 0;
  return decoderHost_ ? decoderHost_->getCurrentSeconds() : 0;
}

int OutputEngine::getCDTrackCount() { return cd_ ? cd_->getTrackCount() : 0; }

double OutputEngine::getCDTrackSeconds(int track) { return cd_ ? cd_->getTrackSeconds(track) : 0.0; }

int OutputEngine::setCDDrive(char driveLetter) {
  cdDrive_ = driveLetter;
  return EngineResult::Done;
}

char OutputEngine::getCDDrive() { return cdDrive_; }

bool OutputEngine::getVersionInfos(std::vector<_tagPluginVersionInfo>& list) {
  if (!initialised_ || !decoderHost_) return false;
  std::vector<_tagPluginVersionInfo> records;
  if (!decoderHost_->getVersionInfos(records)) return false;
  list = records;
  return true;
}

int OutputEngine::removePreLoadList(const TrackId& id) {
  if (!decoderHost_) return EngineResult::Failed;
  return decoderHost_->removePreLoadList(id) ? EngineResult::Done : EngineResult::Failed;
}

void OutputEngine::cleanUsedRAM() {
  if (cdMode_) {
    if (cd_) cd_->cleanUsedRAM();
    return;
  }
  if (decoderHost_) decoderHost_->cleanUsedRAM();
}

void OutputEngine::resetPreload() {
  if (!cdMode_ && decoderHost_) decoderHost_->resetPreload();
}

std::uint64_t OutputEngine::getUnderrunCount() {
  std::lock_guard<std::mutex> guard(sourcesLock_);
  return asio_ ? asio_->underrunCount() : 0;
}

void OutputEngine::setSuccessorAnswers(bool on) { successorAnswers_ = on; }

void OutputEngine::noSuccessor() {
  if (!cdMode_ && decoderHost_) decoderHost_->noSuccessor();
}

QUELDA_MODULE_VERSION(kOutputEngineVersion);
// The exported factory returns the process-wide engine, creating it on first call.
extern "C" __attribute__((visibility("default"))) IOutputEngine* CreateInstance() { return OutputEngine::instance(); }

void OutputEngine::setTrimEncoderDelay(bool on) {
  // Stored so a host created later by `initialize` gets it too, and applied now to any current
  // host.
  trimEncoderDelay_ = on;
  if (decoderHost_) decoderHost_->setTrimEncoderDelay(on);
}

int OutputEngine::getDeviceErrorDetail(char* text, int size) {
  const std::string detail = AsioWrapper::deviceErrorDetail();
  // A null buffer or a size of zero or less asks for the length: the full detail length is
  // returned and nothing is written. Otherwise at most `size`−1 characters are copied and
  // terminated. For example, a 10-character detail with size 4 copies 3 and returns 3.
  if (text == nullptr || size <= 0) return static_cast<int>(detail.size());
  const std::size_t n = std::min(detail.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(text, detail.data(), n);
  text[n] = '\0';
  return static_cast<int>(n);
}

void OutputEngine::setResampling(bool on) { resample_ = on; }
