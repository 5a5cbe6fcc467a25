// SPDX-License-Identifier: GPL-3.0-or-later
// Preparing tracks and keeping the list of the current and the next one.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "contract/PluginType.h"
#include "framework/PreparePlayback.h"
#include "host/DecoderHost.h"

void DecoderHost::bury(EntryPtr entry) {
  std::lock_guard<PriorityMutex> guard(graveLock);
  graveyard.push_back(std::move(entry));  // capacity reserved: no allocation here
}

void DecoderHost::reapFinished() {
  // Reserved before the lock, which a fill may be waiting for.
  std::vector<EntryPtr> finished;
  finished.reserve(8);
  {
    std::lock_guard<PriorityMutex> guard(graveLock);
    finished.swap(graveyard);
  }
  finished.clear();
}

namespace {
// Tests stand in a slow disk or network share with QUELDA_TEST_PREPARE_DELAY_MS.
std::chrono::milliseconds preparationDelay() {
  static const long ms = [] {
    const char* text = std::getenv("QUELDA_TEST_PREPARE_DELAY_MS");
    return text != nullptr ? std::clamp(std::strtol(text, nullptr, 10), 0L, 10000L) : 0L;
  }();
  return std::chrono::milliseconds(ms);
}
}  // namespace

bool DecoderHost::prepare(const char* path, const TrackId& id) { return prepareTrack(path, id, 0, 0); }

bool DecoderHost::prepareRange(const char* path, const TrackId& id, std::uint64_t first, std::uint64_t end) {
  if (end <= first) {
    invokeErrorCallBack(ErrorCodes::UnsupportedFormat);
    return false;
  }
  return prepareTrack(path, id, first, end);
}

bool DecoderHost::prepareTrack(const char* path, const TrackId& id, std::uint64_t first, std::uint64_t end) {
  reapFinished();
  if (const auto delay = preparationDelay(); delay.count() > 0) std::this_thread::sleep_for(delay);
  // The first plug-in claiming the extension that reads the stream takes it.
  audioInfo_t probed{};
  std::uint64_t probedOffset = 0;
  std::uint64_t probedSize = 0;
  std::unique_ptr<IAudioBase> decoder(openPlugin(path, probed, probedOffset, probedSize));
  if (!decoder) return false;
  decoder->setExpandToRAM(expandToRAM.load());
  decoder->setRAMMaxSize(ramMaxSize.load());

  PreparedStream stream;
  if (!preparePlayback(*decoder, path, stream, first, end)) {
    if (end != 0 && !stream.rangeAccepted) invokeErrorCallBack(ErrorCodes::UnsupportedFormat);
    return false;
  }
  audioInfo_t info = stream.info;
  // The range's length, not the file's.
  if (end != 0) decoder->getAudioInfo(info);

  PluginMemObjContainer* container = searchFreeMemoryObject();
  if (container == nullptr) return false;
  decoder->setMemoryObject(container);
  if (!expandToRAM.load()) decoder->runThread();

  auto entry = std::make_shared<PreloadEntry>();
  entry->id = id;
  entry->info = info;
  entry->dsdNative = dsdNativeMode.load();
  entry->container = container;
  entry->isDSD = PluginType::isDsd(decoder->getPluginType());
  entry->decoder = decoder.release();

  std::lock_guard<PriorityMutex> guard(listLock);
  // The first track of a session starts with the lead-in; a joined one drops it.
  if (entries.empty()) entry->decoder->setIntroBlankSize(introBlankFor(info.sampleRate));
  entries.push_back(std::move(entry));
  successorRefused = false;
  entriesChanged.notify_all();
  return true;
}

PluginMemObjContainer* DecoderHost::searchFreeMemoryObject() {
  for (auto& container : containers) {
    std::lock_guard<std::mutex> guard(container.lock);
    if (!container.inUse) return &container;
  }
  return nullptr;
}

bool DecoderHost::stop() {
  reapFinished();
  // The list takes this one's room in the swap, so the next prepare does not grow it under the lock.
  std::vector<EntryPtr> removed;
  removed.reserve(4);
  {
    std::lock_guard<PriorityMutex> guard(listLock);
    removed.swap(entries);
    ++stopCount;
  }
  entriesChanged.notify_all();
  // Decoders stop and go in list order, outside the lock.
  for (auto& entry : removed) entry.reset();
  return true;
}

bool DecoderHost::removePreLoadList(const TrackId& id) {
  reapFinished();
  EntryPtr removed;
  {
    std::lock_guard<PriorityMutex> guard(listLock);
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const EntryPtr& e) { return e->id == id; });
    if (it == entries.end()) return false;
    removed = *it;
    entries.erase(it);
  }
  removed->decoder->stopThread();
  return true;
}

void DecoderHost::resetPreload() {
  reapFinished();
  std::vector<EntryPtr> removed;
  removed.reserve(4);
  TrackId firstId{};
  {
    std::lock_guard<PriorityMutex> guard(listLock);
    if (entries.empty()) return;
    removed.assign(entries.begin() + 1, entries.end());
    entries.erase(entries.begin() + 1, entries.end());
    firstId = entries.front()->id;
  }
  for (auto& entry : removed) entry.reset();
  send(PreloadRequest, &firstId);
}

bool DecoderHost::skipInvalidCurrent() {
  reapFinished();
  EntryPtr removed;
  {
    std::lock_guard<PriorityMutex> guard(listLock);
    if (entries.empty()) return true;
    removed = entries.front();
    entries.erase(entries.begin());
  }
  removed->decoder->stopThread();
  return true;
}
