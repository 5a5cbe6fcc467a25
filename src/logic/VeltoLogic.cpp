// SPDX-License-Identifier: GPL-3.0-or-later
// The logic object: engine binding, listener, settings and simple forwards.
#include "logic/VeltoLogic.h"

#include <utility>

namespace {
// The engine's callback carries no usable context, so events find the logic
// through this pointer; it is set while an initialised logic exists.
std::atomic<VeltoLogic*> activeLogic{nullptr};
}  // namespace

VeltoLogic::VeltoLogic() : VeltoLogic(Environment{}) {}

VeltoLogic::VeltoLogic(Environment environment) : environment_(std::move(environment)) {}

VeltoLogic::~VeltoLogic() {
  // The background reads use the engine.
  parser_.stop();
  // The engine's code lives in the module: delete it first, then unload.
  delete engine_;
  engine_ = nullptr;
  // Clears the shared pointer only if it still names this object, so a logic initialised later
  // that took the pointer over keeps getting events.
  VeltoLogic* self = this;
  activeLogic.compare_exchange_strong(self, nullptr);
  dll_.unload();
}

bool VeltoLogic::initialize() {
  // A repeated call after a successful one reloads nothing and reports success.
  if (engine_ != nullptr) return true;
  if (!dll_.load(environment_.engineModule.c_str())) return false;
  engine_ = static_cast<IOutputEngine*>(dll_.createInstance("CreateInstance"));
  if (engine_ == nullptr) return false;
  // Published before the callback is registered, so events raised from then on already find this
  // object.
  activeLogic.store(this);
  engine_->setCallback(&VeltoLogic::engineCallback);
  // Hands over the current trimEncoderDelay_ (true unless changed), so a value set before
  // initialisation reaches the engine.
  engine_->setTrimEncoderDelay(trimEncoderDelay_);
  // preloadNext answers every request, so a render may wait for a late successor.
  engine_->setSuccessorAnswers(true);
  return true;
}

// Null on each thread until that thread starts reading a file's header.
thread_local const std::string* VeltoLogic::readingPath_ = nullptr;

// Static because the engine takes a plain function pointer. The user pointer is ignored and events
// go to whichever logic activeLogic names; with none set they are dropped.
void VeltoLogic::engineCallback(std::uint64_t value, State state, void*, unsigned code, const TrackId* id) {
  if (VeltoLogic* logic = activeLogic.load()) logic->onEngineEvent(value, state, code, id);
}

// Hands out a copy taken under the lock, so the caller can call the listener with no lock held,
// and the listener stays alive even if it is replaced meanwhile.
std::shared_ptr<IVLCallbackListener> VeltoLogic::listener() {
  std::lock_guard<std::mutex> guard(listenerLock_);
  return listener_;
}

bool VeltoLogic::setListener(std::shared_ptr<IVLCallbackListener> listener) {
  std::shared_ptr<IVLCallbackListener> previous;
  {
    std::lock_guard<std::mutex> guard(listenerLock_);
    // The old listener moves into `previous` and is released only after the lock is dropped, so
    // its destructor never runs while listenerLock_ is held. The call always reports success.
    previous = std::exchange(listener_, std::move(listener));
  }
  return true;
}

void VeltoLogic::reportState(int state, int index) {
  if (auto l = listener()) l->onPlayStateChanged(state, index);
}

void VeltoLogic::reportState() {
  // State and index are read under one lock, so both describe the same moment; the report is made
  // after the lock is released.
  const auto [state, index] =
      withList([](PlayListManager& l) { return std::pair(l.getPlayState(), l.getCurrentIndex()); });
  reportState(state, index);
}

void VeltoLogic::reportError(std::uint32_t code) {
  // The error is tied to currentPath_, the path of the entry prepared last.
  if (auto l = listener()) l->onErrorAt(code, currentPath_);
}

void VeltoLogic::reportErrors(const std::vector<std::pair<std::uint32_t, std::string>>& errors) {
  // The listener is fetched once for the whole batch; with none set, every error is dropped.
  const auto l = listener();
  if (!l) return;
  for (const auto& [code, path] : errors) l->onErrorAt(code, path);
}

bool VeltoLogic::getVersionInfos(std::vector<_tagPluginVersionInfo>& list) {
  // False while no engine has been loaded.
  return engine_ != nullptr && engine_->getVersionInfos(list);
}

int VeltoLogic::getDriverNames(char** names, int maxCount) {
  // No names while no engine has been loaded.
  return engine_ != nullptr ? engine_->getDriverNames(names, maxCount) : 0;
}

void VeltoLogic::setDeviceCheck(bool on) { deviceCheck_ = on; }

int VeltoLogic::getPlayState() {
  return withList([](PlayListManager& l) { return l.getPlayState(); });
}

bool VeltoLogic::getPlayStatus(int* state, int* tag) {
  if (state != nullptr) *state = getPlayState();
  // listenerTag_ is a const member initialised to 0, so the tag returned is always 0.
  if (tag != nullptr) *tag = static_cast<int>(listenerTag_);
  return true;
}

// Only stores the values; nothing is passed to the engine here.
bool VeltoLogic::setConfig(const std::string& deviceName, bool expandToRam, DsdOutput dsdOutput, int ramSizeMB) {
  deviceName_ = deviceName;
  expandToRam_ = expandToRam;
  dsdOutput_ = dsdOutput;
  ramSizeMB_ = ramSizeMB;
  return true;
}

std::string VeltoLogic::getDevice() { return deviceName_; }

bool VeltoLogic::setDevice(const std::string& name) {
  // An empty name is refused and the current device is kept.
  if (name.empty()) return false;
  deviceName_ = name;
  return true;
}

int VeltoLogic::getRepeatMode() {
  return withList([](PlayListManager& l) { return l.getRepeatMode(); });
}

bool VeltoLogic::getShuffle() {
  return withList([](PlayListManager& l) { return l.getShuffle(); });
}

bool VeltoLogic::setRepeatMode(int mode) {
  withList([&](PlayListManager& l) { l.setRepeatMode(mode); });
  // What was preloaded may no longer be what follows.
  if (engine_ != nullptr) engine_->resetPreload();
  return true;
}

bool VeltoLogic::setShuffle(bool on) {
  withList([&](PlayListManager& l) { l.setShuffle(on); });
  if (engine_ != nullptr) engine_->resetPreload();
  return true;
}

int VeltoLogic::getFirstIndex() {
  return withList([](PlayListManager& l) { return l.getFirstIndex(); });
}

int VeltoLogic::getCurrentIndex() {
  return withList([](PlayListManager& l) { return l.getCurrentIndex(); });
}

int VeltoLogic::getFollowingIndex() {
  return withList([](PlayListManager& l) { return l.getFollowingIndex(); });
}

// Read atomically, since it is written outside the control thread.
std::uint64_t VeltoLogic::getPlayTime() { return playTime_.load(); }

// '-' means no drive, and is also the answer while no engine is loaded.
char VeltoLogic::getCDDrive() { return engine_ != nullptr ? engine_->getCDDrive() : '-'; }

bool VeltoLogic::isSkipped(int index) {
  return withList([&](PlayListManager& l) { return l.isSkipped(index); });
}

void VeltoLogic::clearSkipped() {
  withList([](PlayListManager& l) { l.clearSkipped(); });
}

// The pointer stays valid only until currentPath_ next changes.
const char* VeltoLogic::getCurrentPath() { return currentPath_.c_str(); }

std::string VeltoLogic::getFileName(const char* path) {
  if (path == nullptr) return {};
  const std::string text = path;
  // Cuts after the last '/', or after the last '\\' only when there is no '/'. For example,
  // "C:\\a/b\\c.flac" gives "b\\c.flac", and a path with neither separator is returned whole.
  auto at = text.rfind('/');
  if (at == std::string::npos) at = text.rfind('\\');
  return at == std::string::npos ? text : text.substr(at + 1);
}
