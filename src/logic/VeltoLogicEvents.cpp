// SPDX-License-Identifier: GPL-3.0-or-later
// Engine events, preloading the following entry and restarting after a
// format change.
#include <unordered_set>

#include "logic/PlayState.h"
#include "logic/VeltoLogic.h"

namespace {

// Clears a flag when the scope ends, however it ends.
class FlagScope {
 public:
  explicit FlagScope(std::atomic<bool>& flag) : flag_(flag) { flag_.exchange(true); }
  ~FlagScope() { flag_.exchange(false); }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

void VeltoLogic::onEngineEvent(std::uint64_t value, State state, unsigned code, const TrackId* id) {
  const auto l = listener();
  switch (state) {
    case PlayTime:
      playTime_ = value;
      if (l) l->onPlayTime(value, listenerTag_);
      break;
    case TrackFinished:
      playTime_ = 0;
      if (l) l->onTrackFinished(listenerTag_);
      break;
    case RamLoadProgress:
      if (l) l->onRamLoadProgress(value, listenerTag_);
      break;
    case RamLoadCompleted:
      if (l) l->onRamLoadCompleted(listenerTag_);
      break;
    case Error:
      // A file being read in the background for its format: the read records it.
      if (parseError_ != nullptr) {
        *parseError_ = code;
        break;
      }
      // A file whose header this thread reads on request: the error is about it.
      if (readingPath_ != nullptr) {
        if (l) l->onErrorAt(code, *readingPath_);
        break;
      }
      // While preloading, a failure belongs to the entry being prepared and
      // is shown only when playback reaches it.
      if (preloading_) {
        deferredErrorCode_ = code;
      } else {
        deferredErrorCode_ = 0;
        // Named now: the entry being started, before the logic moves past it.
        // A read error's value is the audio the file lacks, in milliseconds.
        if (l && value != 0) {
          l->onDataMissing(code, currentPath_, value);
        } else if (l) {
          l->onErrorAt(code, currentPath_);
        }
      }
      break;
    case RamLoadStopped:
      if (l) l->onRamLoadStopped(code);
      break;
    case PreloadRequest:
      if (l) l->onPreloadRequest(id);
      break;
    case NextTrackStarted: {
      std::vector<std::pair<std::uint32_t, std::string>> errors;
      const int t = withList([&](PlayListManager& list) {
        const int target = list.findByTrackId(id);
        if (preparedSuccessor_ && id != nullptr && preparedSuccessor_->second == *id) preparedSuccessor_.reset();
        if (target >= 0) {
          errors = pendingErrorWalk(list, list.getCurrentIndex(), target);
          list.setPlayState(PlayState::Playing);
          list.setCurrent(target);
          list.setPendingError(target, false);
        }
        return target;
      });
      if (!l) break;
      if (t < 0) {
        l->onPlaylistEnd();
        break;
      }
      for (const auto& [error, path] : errors) l->onErrorAt(error, path);
      l->onPlayStateChanged(PlayState::Started, t);
      break;
    }
    case NoMoreTracks:
      withList([&](PlayListManager&) {
        ranDryAfter_.reset();
        if (id != nullptr) ranDryAfter_ = *id;
      });
      if (l) l->onPlaylistEnd();
      break;
    case RestartRequired: {
      std::vector<std::pair<std::uint32_t, std::string>> errors;
      withList([&](PlayListManager& list) {
        const int target = list.findByTrackId(id);
        if (target >= 0) errors = pendingErrorWalk(list, list.getCurrentIndex(), target);
      });
      if (!l) break;
      for (const auto& [error, path] : errors) l->onErrorAt(error, path);
      l->onRestartAt(id);
      break;
    }
  }
}

// Every entry is looked at once at most: in the repeat modes the following
// entry can lead back to where the walk began.
std::vector<std::pair<std::uint32_t, std::string>> VeltoLogic::pendingErrorWalk(PlayListManager& list, int start,
                                                                                int target) {
  std::vector<std::pair<std::uint32_t, std::string>> codes;
  std::unordered_set<int> seen;
  for (int i = start; i >= 0 && i < target && seen.insert(i).second; i = list.getFollowingIndexAfter(i)) {
    if (!list.hasPendingError(i)) continue;
    codes.emplace_back(list.getErrorCode(i), list.getPath(i));
    list.setSkipped(i, true);
    list.setPendingError(i, false);
  }
  return codes;
}

bool VeltoLogic::preloadNext(const TrackId* after) {
  const std::lock_guard<std::recursive_mutex> preparing(preparingLock_);
  FlagScope preloading(preloading_);
  if (cdMode_ || engine_ == nullptr) return false;
  const int s =
      withList([&](PlayListManager& l) { return after != nullptr ? l.findByTrackId(after) : l.getCurrentIndex(); });
  if (s < 0) {
    engine_->noSuccessor();
    return false;
  }
  TrackId afterId{};
  // The engine asks again when a track ends before its successor is ready;
  // that successor is already on its way.
  const bool asked = withList([&](PlayListManager& l) {
    if (const auto t = l.getTrackInfo(s)) afterId = t->id;
    const auto next = l.getTrackInfo(l.getFollowingIndexAfter(s));
    return next && preparedSuccessor_ && preparedSuccessor_->first == afterId && preparedSuccessor_->second == next->id;
  });
  if (asked) return true;
  bool prepared = false;
  std::unordered_set<int> tried;
  for (int i = withList([&](PlayListManager& l) { return l.getFollowingIndexAfter(s); });
       i >= 0 && tried.insert(i).second;) {
    expandSheetNow(i);
    parseNow(i);
    TrackId id{};
    deferredErrorCode_ = 0;
    if (prepareEntry(i, id) == EngineResult::Done) {
      withList([&](PlayListManager&) { preparedSuccessor_.emplace(afterId, id); });
      prepared = true;
      break;
    }
    i = withList([&](PlayListManager& l) {
      l.setPendingError(i, true);
      l.setErrorCode(i, deferredErrorCode_);
      return l.getFollowingIndexAfter(i);
    });
  }
  if (!prepared) engine_->noSuccessor();
  if (after == nullptr && !prepared) {
    std::vector<std::pair<std::uint32_t, std::string>> codes;
    withList([&](PlayListManager& l) {
      std::unordered_set<int> seen;
      for (int i = l.getFollowingIndexAfter(s); i >= 0 && seen.insert(i).second; i = l.getFollowingIndexAfter(i)) {
        if (!l.hasPendingError(i)) continue;
        codes.emplace_back(l.getErrorCode(i), l.getPath(i));
        l.setSkipped(i, true);
        l.setPendingError(i, false);
      }
    });
    reportErrors(codes);
  }
  return false;
}

void VeltoLogic::restartAt(const TrackId* id) {
  if (engine_ == nullptr) return;
  stopPlayback();
  reportState();
  std::vector<std::pair<std::uint32_t, std::string>> errors;
  const int t = withList([&](PlayListManager& l) {
    const int target = l.findByTrackId(id);
    const int current = l.getCurrentIndex();
    if (current >= 0) errors = pendingErrorWalk(l, l.getFollowingIndexAfter(current), target);
    return target;
  });
  reportErrors(errors);
  // The entry may have been removed since the engine asked.
  if (t >= 0 && startAt(t)) {
    reportState(PlayState::Started, getCurrentIndex());
  } else {
    stop();
  }
}
