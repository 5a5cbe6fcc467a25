// SPDX-License-Identifier: GPL-3.0-or-later
// Preparing tracks and keeping the list of the current and the next one.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "contract/PluginType.h"
#include "contract/TestHooks.h"
#include "framework/PreparePlayback.h"
#include "host/ConvertingSource.h"
#include "host/DecoderHost.h"

void DecoderHost::retire(std::vector<EntryPtr> removed, std::chrono::milliseconds wait) {
  if (removed.empty()) return;
  // Taken out under listLock: a fill that started later cannot see them, and
  // one running now ends with its epoch moving on.
  const std::uint64_t epoch = fillEpoch_.load();
  if (epoch % 2 == 1 && wait.count() > 0) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const std::uint32_t seen = fillEnded_.value();
      if (fillEpoch_.load() != epoch) break;
      const auto left = until - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) break;
      fillEnded_.waitWhile(seen, left);
    }
  }
  if (epoch % 2 == 1 && fillEpoch_.load() == epoch) {
    std::lock_guard<std::mutex> guard(graveLock);
    graveyard.push_back({epoch, std::move(removed)});
    return;
  }
  // Decoders stop and go in list order.
  for (auto& entry : removed) entry.reset();
}

void DecoderHost::reapFinished() {
  std::vector<EntryPtr> finished;
  finished.reserve(4);
  {
    std::lock_guard<PriorityMutex> guard(listLock);
    for (auto it = entries.begin(); it != entries.end();) {
      if ((*it)->finished) {
        finished.push_back(std::move(*it));
        it = entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  std::vector<Retired> due;
  {
    std::lock_guard<std::mutex> guard(graveLock);
    const std::uint64_t epoch = fillEpoch_.load();
    for (auto it = graveyard.begin(); it != graveyard.end();) {
      if (it->epoch != epoch) {
        due.push_back(std::move(*it));
        it = graveyard.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& retired : due) {
    for (auto& entry : retired.entries) entry.reset();
  }
  // No fill after the one that finished a track can see it: only while that
  // one still runs is its decoder kept, and briefly waited for, so that its
  // buffer set is free for the track being prepared.
  std::vector<EntryPtr> held;
  for (auto& entry : finished) {
    if (entry->finishedInFill == fillEpoch_.load()) {
      held.push_back(std::move(entry));
    } else {
      entry.reset();
    }
  }
  retire(std::move(held), std::chrono::milliseconds(100));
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
  // A test may stand in a slow disk or network share.
  if (const long delay = quelda::testHook(&quelda::TestHooks::prepareDelayMs); delay > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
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
    if (end != 0 && !stream.rangeAccepted) {
      const std::uint64_t frames =
          stream.info.blockAlign != 0 ? stream.dataSize / stream.info.blockAlign : stream.info.sampleCount;
      const bool pastEnd = frames != 0 && end > frames;
      invokeErrorCallBack(pastEnd ? ErrorCodes::RangeOutsideFile : ErrorCodes::UnsupportedFormat);
    }
    return false;
  }
  audioInfo_t info = stream.info;
  // The range's length, not the file's.
  if (end != 0) decoder->getAudioInfo(info);

  PluginMemObjContainer* container = searchFreeMemoryObject();
  if (container == nullptr) return false;
  decoder->setMemoryObject(container);

  auto entry = std::make_shared<PreloadEntry>();
  entry->id = id;
  entry->info = info;
  entry->dsdNative = dsdOutput.load() == DsdOutput::Native;
  entry->container = container;
  entry->isDSD = PluginType::isDsd(decoder->getPluginType());
  entry->decoder = decoder.release();
  if (!convertIfNeeded(*entry, false)) return false;
  const bool ram = expandToRAM.load();
  if (!ram) entry->decoder->runThread();

  bool successor = false;
  const EntryPtr added = entry;
  {
    std::lock_guard<PriorityMutex> guard(listLock);
    // The first track of a session starts with the lead-in; a joined one drops it.
    if (frontLocked() == nullptr) entry->decoder->setIntroBlankSize(introBlankFor(entry->info.sampleRate));
    // The list is also empty while a running session waits for this track.
    successor = frontLocked() != nullptr || outputable.load();
    entries.push_back(std::move(entry));
    successorRefused = false;
  }
  entriesChanged.notify_all();
  // A successor loads into RAM while its predecessor plays; the engine starts
  // the load of a session's first track when it plays it.
  if (ram && successor) added->decoder->runThread();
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
  // Outside the lock; a fill still reading one of them ends within its wait limit.
  retire(std::move(removed), std::chrono::milliseconds(100));
  return true;
}

bool DecoderHost::removePreLoadList(const TrackId& id) {
  reapFinished();
  EntryPtr removed;
  {
    std::lock_guard<PriorityMutex> guard(listLock);
    const auto it =
        std::find_if(entries.begin(), entries.end(), [&](const EntryPtr& e) { return !e->finished && e->id == id; });
    if (it == entries.end()) return false;
    removed = *it;
    entries.erase(it);
  }
  removed->decoder->stopThread();
  retire({std::move(removed)});
  return true;
}

void DecoderHost::resetPreload() {
  reapFinished();
  std::vector<EntryPtr> removed;
  removed.reserve(4);
  TrackId firstId{};
  {
    std::lock_guard<PriorityMutex> guard(listLock);
    PreloadEntry* front = frontLocked();
    if (front == nullptr) return;
    const auto first =
        std::find_if(entries.begin(), entries.end(), [&](const EntryPtr& e) { return e.get() == front; });
    removed.assign(first + 1, entries.end());
    entries.erase(first + 1, entries.end());
    firstId = front->id;
  }
  retire(std::move(removed));
  send(PreloadRequest, &firstId);
}

bool DecoderHost::skipInvalidCurrent() {
  reapFinished();
  EntryPtr removed;
  {
    std::lock_guard<PriorityMutex> guard(listLock);
    PreloadEntry* front = frontLocked();
    if (front == nullptr) return true;
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const EntryPtr& e) { return e.get() == front; });
    removed = *it;
    entries.erase(it);
  }
  removed->decoder->stopThread();
  retire({std::move(removed)});
  return true;
}

std::uint32_t DecoderHost::conversionRateFor(const audioInfo_t& info, bool isDSD) const {
  if (isDSD) return dsdToPcmRate.load();
  if (resampleFrom.load() != 0 && info.sampleRate == resampleFrom.load()) return resampleTo.load();
  return 0;
}

bool DecoderHost::convertIfNeeded(PreloadEntry& entry, bool running) {
  const EntryPtr front = current();
  const bool rewrapped = entry.converted;
  if (entry.converted) {
    auto* wrapper = static_cast<ConvertingSource*>(entry.decoder);
    if (conversionRateFor(wrapper->inputInfo(), wrapper->isDsd()) == wrapper->outputInfo().sampleRate) return true;
    // Wrapped for a device or mode since changed: back to the decoder as
    // prepared, then wrapped afresh if the new setting still converts.
    const bool blankPending = wrapper->introBlankPending();
    entry.info = wrapper->inputInfo();
    entry.isDSD = wrapper->isDsd();
    IAudioBase* inner = wrapper->releaseInner();
    delete wrapper;
    entry.decoder = inner;
    entry.converted = false;
    if (inner == nullptr) return false;
    inner->setCallback(&DecoderHost::callbackFunc, callbackUser.load());
    if (front.get() == &entry && blankPending) inner->setIntroBlankSize(introBlankFor(entry.info.sampleRate));
  }
  const std::uint32_t rate = conversionRateFor(entry.info, entry.isDSD);
  if (rate == 0) return true;
  auto wrapped = std::make_unique<ConvertingSource>(entry.decoder, entry.info, entry.isDSD, rate);
  // The wrapper owns the decoder from here, whether or not it can convert.
  entry.decoder = nullptr;
  if (!wrapped->ok()) {
    invokeErrorCallBack(ErrorCodes::UnsupportedFormat);
    entry.decoder = wrapped.release();
    return false;
  }
  wrapped->setCallback(&DecoderHost::callbackFunc, callbackUser.load());
  wrapped->setSourcePaced(sourcePaced.load());
  entry.info = wrapped->outputInfo();
  entry.isDSD = false;
  entry.converted = true;
  // The session's lead-in was given to the decoder in its own units; the
  // wrapper plays it as PCM silence instead.
  if (front.get() == &entry) {
    wrapped->innerDecoder().setIntroBlankSize(0);
    wrapped->setIntroBlankSize(introBlankFor(entry.info.sampleRate));
  }
  // Consecutive tracks of one stream convert as one: the filters run on
  // across the join instead of being flushed and started again.
  if (const EntryPtr before = predecessor(entry); before && before->converted) {
    static_cast<ConvertingSource*>(before->decoder)->joinNext(*wrapped);
  }
  // A decoder taken back from an earlier wrapper has just been moved.
  if (rewrapped) wrapped->limitLead();
  // Already reading: only the conversion has to start.
  if (running) wrapped->startConversion();
  entry.decoder = wrapped.release();
  return true;
}

EntryPtr DecoderHost::predecessor(const PreloadEntry& entry) const {
  std::lock_guard<PriorityMutex> guard(listLock);
  // Finished entries no longer play: they precede nothing.
  EntryPtr before;
  for (const auto& e : entries) {
    if (e.get() == &entry) return before;
    if (!e->finished) before = e;
  }
  // Not listed yet: it is about to be added at the end.
  return before;
}

bool DecoderHost::setConversion(std::uint32_t dsdRate, std::uint32_t from, std::uint32_t to, bool paced) {
  sourcePaced.store(paced);
  dsdToPcmRate.store(dsdRate);
  resampleFrom.store(from);
  resampleTo.store(to);
  std::vector<EntryPtr> prepared;
  {
    std::lock_guard<PriorityMutex> guard(listLock);
    for (const auto& entry : entries) {
      if (!entry->finished) prepared.push_back(entry);
    }
  }
  // Called while the device is closed: no fill reads these entries.
  bool ok = true;
  for (const auto& entry : prepared) ok = convertIfNeeded(*entry, !expandToRAM.load()) && ok;
  return ok;
}
