// SPDX-License-Identifier: GPL-3.0-or-later
// Preparing tracks and keeping the list of the current and the next one.
#include <algorithm>
#include <cstring>

#include "contract/PluginType.h"
#include "host/DecoderHost.h"

void DecoderHost::bury(EntryPtr entry) {
  std::lock_guard<std::mutex> guard(graveLock);
  graveyard.push_back(std::move(entry));  // capacity reserved: no allocation here
}

void DecoderHost::reapFinished() {
  std::vector<EntryPtr> finished;
  {
    std::lock_guard<std::mutex> guard(graveLock);
    finished.swap(graveyard);
    graveyard.reserve(8);
  }
  finished.clear();
}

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
  std::unique_ptr<IAudioBase> decoder(searchPlugin(path));
  if (!decoder) return false;
  decoder->setCallback(&DecoderHost::callbackFunc, callbackUser.load());
  decoder->setExpandToRAM(expandToRAM.load());
  decoder->setRAMMaxSize(ramMaxSize.load());

  audioInfo_t info{};
  audioTagInfo_t tags;
  std::uint64_t dataOffset = 0;
  std::uint64_t dataSize = 0;
  if (!decoder->loadAudioInfo(path, info, dataOffset, dataSize)) return false;
  if (!decoder->loadAudioTagInfo(path, tags)) return false;
  decoder->setAudioInfo(info, tags, dataOffset, dataSize);
  if (end != 0 && !decoder->setFrameRange(first, end)) {
    invokeErrorCallBack(ErrorCodes::UnsupportedFormat);
    return false;
  }
  if (!decoder->initialize() || !decoder->openFile(path) || !decoder->prePlaying() ||
      !decoder->loadAudioInfo(path, info, dataOffset, dataSize)) {
    return false;
  }
  // The range's length, not the file's.
  decoder->getAudioInfo(info);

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

  std::lock_guard<std::mutex> guard(listLock);
  if (entries.empty()) {
    entry->sameFormat = false;
    entry->decoder->setIntroBlankSize(introBlankFor(info.sampleRate));
  } else {
    const PreloadEntry& last = *entries.back();
    entry->sameFormat = last.info.sampleRate == info.sampleRate && last.info.bitsPerSample == info.bitsPerSample &&
                        last.info.channels == info.channels && last.isDSD == entry->isDSD;
  }
  entries.push_back(std::move(entry));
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
  std::vector<EntryPtr> removed;
  {
    std::lock_guard<std::mutex> guard(listLock);
    removed.swap(entries);
  }
  // Decoders stop and go in list order, outside the lock.
  for (auto& entry : removed) entry.reset();
  return true;
}

bool DecoderHost::removePreLoadList(const TrackId& id) {
  reapFinished();
  EntryPtr removed;
  {
    std::lock_guard<std::mutex> guard(listLock);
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
  TrackId firstId{};
  {
    std::lock_guard<std::mutex> guard(listLock);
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
    std::lock_guard<std::mutex> guard(listLock);
    if (entries.empty()) return true;
    removed = entries.front();
    entries.erase(entries.begin());
  }
  removed->decoder->stopThread();
  return true;
}
