// SPDX-License-Identifier: GPL-3.0-or-later
// The host object itself: the single instance, the plug-in modules and the
// choice of a plug-in per file, the version list and the event relay.
#include "host/DecoderHost.h"

#include <cstring>

#include "contract/PluginType.h"
#include "platform/dynlib/ModuleEntry.h"

namespace {
std::mutex instanceLock;
std::atomic<DecoderHost*> self{nullptr};

// Anchor for resolving "plugin/" against this module's own folder.
void moduleAnchor() {}
}  // namespace

const char* const DecoderHost::_dllNames[] = {"WaveSource.so",   "AiffSource.so", "AlacSource.so",
                                              "DsdiffSource.so", "DsfSource.so",  "FlacSource.so",
                                              "Mp3Source.so",    "AvSource.so",   nullptr};

DecoderHost* DecoderHost::getInstance() {
  std::lock_guard<std::mutex> guard(instanceLock);
  if (self.load() == nullptr) self.store(new DecoderHost());
  return self.load();
}

DecoderHost::DecoderHost() {
  // The list never outgrows the two buffer sets; growing it would allocate
  // under the lock a fill waits for.
  entries.reserve(4);
}

DecoderHost::~DecoderHost() {
  releaseDllModules();
  std::lock_guard<std::mutex> guard(instanceLock);
  if (self.load() == this) self.store(nullptr);
}

void DecoderHost::loadDllModules() {
  // Handles loaded earlier stay loaded until the host goes: decoders made
  // from them may still live.
  for (auto& module : modules) retiredModules.push_back(std::move(module));
  modules.clear();
  for (const char* const* name = _dllNames; *name != nullptr; ++name) {
    platform::DynamicLibrary module;
    // A plug-in built for another IAudioBase is left out like one that failed to load.
    if (module.load(std::string(_pluginDirName) + *name, reinterpret_cast<const void*>(&moduleAnchor)) &&
        platform::versionedCreateInstance(module, kAudioBaseVersion) != nullptr) {
      modules.push_back(std::move(module));
    }
  }
}

void DecoderHost::releaseDllModules() {
  stop();
  modules.clear();
  retiredModules.clear();
}

IAudioBase* DecoderHost::getPluginInstance(const platform::DynamicLibrary& module) {
  auto create = reinterpret_cast<CreateAudioInstanceFn>(module.symbol("CreateInstance"));
  return create != nullptr ? create() : nullptr;
}

IAudioBase* DecoderHost::searchPlugin(const char* path, std::size_t after, std::size_t* found) {
  if (path == nullptr) return nullptr;
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr) return nullptr;
  for (std::size_t i = after; i < modules.size(); ++i) {
    IAudioBase* decoder = getPluginInstance(modules[i]);
    if (decoder == nullptr) continue;
    if (decoder->checkExt(dot)) {
      if (found != nullptr) *found = i;
      return decoder;
    }
    delete decoder;
  }
  return nullptr;
}

namespace {
// Holds back the errors of a plug-in on trial: if a later one takes the
// file, a refusal by an earlier one is no error.
struct HeldErrors {
  std::vector<unsigned> codes;
  static void callback(std::uint64_t, State state, void* user, unsigned code, const TrackId*) {
    if (state == Error) static_cast<HeldErrors*>(user)->codes.push_back(code);
  }
};
}  // namespace

IAudioBase* DecoderHost::openPlugin(const char* path, audioInfo_t& info, std::uint64_t& dataOffset,
                                    std::uint64_t& dataSize) {
  // One ordered walk: every plug-in that claims the extension, until one reads the stream.
  std::vector<unsigned> firstErrors;
  bool first = true;
  for (std::size_t next = 0;;) {
    std::size_t found = 0;
    std::unique_ptr<IAudioBase> decoder(searchPlugin(path, next, &found));
    if (!decoder) break;
    decoder->setTrimEncoderDelay(trimEncoderDelay.load());
    next = found + 1;
    HeldErrors held;
    decoder->setCallback(&HeldErrors::callback, &held);
    const bool read = decoder->loadAudioInfo(path, info, dataOffset, dataSize);
    decoder->setCallback(&DecoderHost::callbackFunc, callbackUser.load());
    if (read) {
      // What the plug-in that reads the file reported on the way stays reported.
      for (unsigned code : held.codes) invokeErrorCallBack(code);
      return decoder.release();
    }
    if (first) firstErrors = std::move(held.codes);
    first = false;
  }
  // Nobody took it: the first claimant's reasons are the ones to show.
  for (unsigned code : firstErrors) invokeErrorCallBack(code);
  return nullptr;
}

bool DecoderHost::getAudioInfo(const char* path, audioInfo_t& info, audioTagInfo_t& tags, std::uint64_t& dataOffset,
                               std::uint64_t& dataSize) {
  std::unique_ptr<IAudioBase> decoder(openPlugin(path, info, dataOffset, dataSize));
  if (!decoder) return false;
  return decoder->loadAudioTagInfo(path, tags);
}

bool DecoderHost::getVersionInfos(std::vector<_tagPluginVersionInfo>& list) {
  list.clear();
  for (const auto& module : modules) {
    std::unique_ptr<IAudioBase> decoder(getPluginInstance(module));
    if (!decoder) continue;
    _tagPluginVersionInfo record{};
    decoder->getVersionInfo(record);
    list.push_back(record);
  }
  return true;
}

void DecoderHost::setCallback(EventCallback fn, void* user) {
  callback.store(fn);
  callbackUser.store(user);
  if (EntryPtr entry = current()) entry->decoder->setCallback(&DecoderHost::callbackFunc, user);
}

void DecoderHost::callbackFunc(std::uint64_t value, State state, void* user, unsigned code, const TrackId* trackId) {
  DecoderHost* host = self.load();
  if (host != nullptr) host->onCallback(value, state, user, code, trackId);
}

void DecoderHost::onCallback(std::uint64_t value, State state, void* user, unsigned code, const TrackId*) {
  const EventCallback fn = callback.load();
  if (fn != nullptr) fn(value, state, user, code, nullptr);
}

void DecoderHost::invokeErrorCallBack(ErrorCode code) {
  const EventCallback fn = callback.load();
  if (fn != nullptr) fn(0, Error, callbackUser.load(), code, nullptr);
}

void DecoderHost::send(State state, const TrackId* id) {
  const EventCallback fn = callback.load();
  if (fn != nullptr) fn(0, state, callbackUser.load(), 0, id);
}

EntryPtr DecoderHost::current() const {
  std::lock_guard<PriorityMutex> guard(listLock);
  for (const auto& entry : entries) {
    if (!entry->finished) return entry;
  }
  return nullptr;
}

PreloadEntry* DecoderHost::frontLocked() const {
  for (const auto& entry : entries) {
    if (!entry->finished) return entry.get();
  }
  return nullptr;
}

std::int64_t DecoderHost::introBlankFor(std::uint32_t sampleRate) const {
  return static_cast<std::int64_t>(blankDuration.load()) * sampleRate / 1000;
}

void DecoderHost::setDsdOutput(DsdOutput output) { dsdOutput.store(output); }

void DecoderHost::setBlankDuration(unsigned milliseconds) { blankDuration.store(milliseconds); }

void DecoderHost::setOutputable(bool on) { outputable.store(on); }

void DecoderHost::setFillMayWait(bool on) { fillMayWait.store(on); }

void DecoderHost::noSuccessor() {
  {
    std::lock_guard<PriorityMutex> guard(listLock);
    successorRefused = true;
  }
  entriesChanged.notify_all();
}

void DecoderHost::setTrimEncoderDelay(bool on) { trimEncoderDelay.store(on); }

QUELDA_MODULE_VERSION(kDecoderHostVersion);
extern "C" __attribute__((visibility("default"))) IDecoderHost* CreateInstance() { return DecoderHost::getInstance(); }
