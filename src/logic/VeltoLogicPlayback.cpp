// SPDX-License-Identifier: GPL-3.0-or-later
// Playback commands: play, the file and CD starts, stop, pause, seek,
// previous, next and the continuation after a finished track.
#include <unordered_set>
#include <utility>

#include "logic/PlayState.h"
#include "logic/VeltoLogic.h"

namespace {
constexpr std::uint64_t kRestartThreshold = 3;  // seconds: previous restarts the track from here on
}

bool VeltoLogic::applyOutputSettings() {
  const auto bytes = static_cast<std::uint64_t>(ramSizeMB_) * 1048576u;
  engine_->setResampling(resample_.load());
  const std::optional<bool> dop = dopAnswer(deviceName_);
  engine_->setDopAnswer(!dop.has_value() ? DopAnswer::Unasked : *dop ? DopAnswer::Yes : DopAnswer::No);
  return engine_->setOutputSettings(deviceName_, expandToRam_, bytes, dsdOutput_.load()) == EngineResult::Done;
}

bool VeltoLogic::playIndex(int index, bool restart) {
  const int before = getPlayState();
  if (engine_ == nullptr) return false;
  const bool valid = withList([&](PlayListManager& l) { return !l.isEmpty() && l.isValidIndex(index); });
  if (!valid || !applyOutputSettings()) return false;
  if (deviceCheck_ && !isDeviceConnected()) {
    // Nothing chosen, or a chosen device that is not there: the message says which.
    if (deviceName_.empty()) {
      reportError(PlayerErrors::NoDevice);
    } else {
      reportDeviceMissing(makeErrorCode(0, DeviceErrors::DeviceNotPresent));
    }
    return false;
  }
  restartRequested_ = restart;
  const bool result = cdMode_ ? playCdTrack(index) : playFile(index);
  const auto [state, current] =
      withList([](PlayListManager& l) { return std::pair(l.getPlayState(), l.getCurrentIndex()); });
  reportState(before == PlayState::Playing && state == PlayState::Playing ? PlayState::Started : state, current);
  return result;
}

int VeltoLogic::prepareEntry(int index, TrackId& id) {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  withList([&](PlayListManager& l) {
    currentPath_ = l.getPath(index);
    if (const auto t = l.getTrackInfo(index)) {
      id = t->id;
      first = t->firstFrame;
      end = t->endFrame;
    }
  });
  if (end == 0) return engine_->prepare(currentPath_, &VeltoLogic::engineCallback, id);
  return engine_->prepareRange(currentPath_, &VeltoLogic::engineCallback, id, first, end);
}

bool VeltoLogic::play(int index) { return playIndex(index, false); }

bool VeltoLogic::playFile(int index) {
  auto [state, current] = withList([](PlayListManager& l) { return std::pair(l.getPlayState(), l.getCurrentIndex()); });
  if (state == PlayState::Playing && index != current) {
    stopPlayback();
    reportState();
    state = getPlayState();
  }
  switch (state) {
    case PlayState::Playing:
      resumePosition_ = 0;
      if (engine_->seek(0) != EngineResult::Done) return false;
      reportState(PlayState::Started, index);
      return true;
    case PlayState::Paused: {
      if (restartRequested_ || index != current) return startAt(index);
      engine_->resume();
      if (engine_->seek(resumePosition_) != EngineResult::Done) return false;
      resumePosition_ = 0;
      withList([&](PlayListManager& l) {
        l.setPlayState(PlayState::Playing);
        l.setCurrent(index);
      });
      return true;
    }
    default: {
      const int start =
          withList([&](PlayListManager& l) { return l.isSkipped(index) ? l.getFollowingIndexAfter(index) : index; });
      return start >= 0 && startAt(start);
    }
  }
}

// Tries entries from `index` on until one starts; those that fail are marked
// skip and passed, and the marks are cleared again when none starts.
bool VeltoLogic::startAt(int index) {
  const std::lock_guard<std::recursive_mutex> preparing(preparingLock_);
  const int state = getPlayState();
  if (state == PlayState::Playing || state == PlayState::Paused) {
    if (!stopPlayback()) return false;
    reportState();
  }
  withList([&](PlayListManager&) { preparedSuccessor_.reset(); });
  int i = index;
  while (i >= 0) {
    // A FLAC file with its own cue sheet starts as its first track; then its
    // length for the front end, when the background read has not got here.
    expandSheetNow(i);
    parseNow(i);
    TrackId id{};
    if (prepareEntry(i, id) == EngineResult::Done) {
      const int played = engine_->play(0, id);
      if (played == EngineResult::Done) {
        withList([&](PlayListManager& l) {
          l.setPlayState(PlayState::Playing);
          l.setCurrent(i);
          // A preload of it that failed earlier was passing: it plays now.
          l.setPendingError(i, false);
        });
        resumePosition_ = 0;
        playTime_ = 0;
        return true;
      }
      engine_->removePreLoadList(id);
      // A failed play can leave the device open and the track prepared.
      engine_->stop();
      if (played == EngineResult::DeviceMissing) {
        clearSkipped();
        return false;
      }
      if (played == EngineResult::DopNotConfirmed) {
        if (!dopAnswer(deviceName_).has_value()) {
          // Nothing plays until the user has said whether the device decodes DoP.
          {
            std::lock_guard<std::mutex> guard(dopLock_);
            dopQuestionIndex_ = i;
            dopQuestionDevice_ = deviceName_;
          }
          clearSkipped();
          if (auto l = listener()) l->onDopQuestion(deviceName_);
          return false;
        }
        reportError((static_cast<std::uint32_t>(ErrorSource::OutputEngine) << 24) | DeviceErrors::DopNotConfirmed);
      }
    }
    i = withList([&](PlayListManager& l) {
      l.setSkipped(i, true);
      // Its error was just shown.
      l.setPendingError(i, false);
      return l.getFollowingIndexAfter(i);
    });
  }
  clearSkipped();
  return false;
}

bool VeltoLogic::playCdTrack(int index) {
  currentPath_.clear();
  auto [state, current] = withList([](PlayListManager& l) { return std::pair(l.getPlayState(), l.getCurrentIndex()); });
  if (state == PlayState::Playing && index != current) {
    stopPlayback();
    reportState();
    state = getPlayState();
  }
  bool fresh = false;
  if (state == PlayState::Playing) {
    resumePosition_ = 0;
    engine_->seek(0);
    reportState(PlayState::Started, index);
    return true;
  }
  if (state == PlayState::Paused && !restartRequested_ && index == current) {
    playTime_ = resumePosition_.load();
    if (engine_->playCD(resumePosition_) != EngineResult::Done) return false;
  } else {
    if (state == PlayState::Paused && engine_->stop() != EngineResult::Done) return false;
    const int track = withList([&](PlayListManager& l) { return l.getCDTrackNumber(index); });
    if (track < 1) return false;
    if (engine_->prepareCD(deviceName_, track, &VeltoLogic::engineCallback) != EngineResult::Done) return false;
    if (engine_->playCD(0) != EngineResult::Done) return false;
    fresh = true;
  }
  resumePosition_ = 0;
  if (fresh) playTime_ = 0;
  withList([&](PlayListManager& l) {
    l.setPlayState(PlayState::Playing);
    l.setCurrent(index);
  });
  return true;
}

bool VeltoLogic::stopPlayback() {
  if (engine_ == nullptr) return false;
  if (getPlayState() == PlayState::Stopped) return true;
  if (engine_->stop() != EngineResult::Done) return false;
  engine_->cleanUsedRAM();
  withList([](PlayListManager& l) { l.setPlayState(PlayState::Stopped); });
  resumePosition_ = 0;
  playTime_ = 0;
  currentPath_.clear();
  return true;
}

bool VeltoLogic::stop() {
  const bool result = stopPlayback();
  reportState();
  clearSkipped();
  return result;
}

bool VeltoLogic::endOfPlaylist() {
  // The engine also runs dry when the next track was not prepared in time (a
  // short track, a slow disk): the order goes on from there with a new start.
  // Only its real end, or a stop in the meantime, ends playback.
  std::optional<TrackId> next;
  withList([&](PlayListManager& l) {
    const std::optional<TrackId> after = std::exchange(ranDryAfter_, std::nullopt);
    if (!after || l.getPlayState() != PlayState::Playing) return;
    const int from = l.findByTrackId(&*after);
    std::unordered_set<int> seen;
    for (int i = from >= 0 ? l.getFollowingIndexAfter(from) : -1; i >= 0 && seen.insert(i).second;
         i = l.getFollowingIndexAfter(i)) {
      const auto t = l.getTrackInfo(i);
      // Entries that failed to prepare are passed over; restartAt reports them.
      if (!t || t->skip || t->pendingError) continue;
      next = t->id;
      return;
    }
  });
  if (!next) return stop();
  restartAt(&*next);
  return true;
}

bool VeltoLogic::pause() {
  if (engine_ == nullptr) return false;
  if (getPlayState() != PlayState::Playing) return true;
  if (engine_->pause() != EngineResult::Done) {
    reportState();
    return false;
  }
  withList([](PlayListManager& l) { l.setPlayState(PlayState::Paused); });
  const std::uint64_t at = engine_->getCurrentSeconds();
  resumePosition_ = at;
  playTime_ = at;
  reportState();
  return true;
}

bool VeltoLogic::seek(std::uint64_t seconds) {
  resumePosition_ = seconds;
  playTime_ = seconds;
  bool result = false;
  if (engine_ != nullptr) {
    if (getPlayState() == PlayState::Paused) {
      result = true;  // used on resume
    } else if (engine_->seek(seconds) == EngineResult::Done) {
      withList([](PlayListManager& l) { l.setPlayState(PlayState::Playing); });
      result = true;
    }
  }
  reportState();
  return result;
}

bool VeltoLogic::previous() {
  const int state = getPlayState();
  const bool active = state == PlayState::Playing || state == PlayState::Paused;
  if (active && playTime_ >= kRestartThreshold) return seek(0);
  if (active) {
    if (!stopPlayback()) return false;
    reportState();
  }
  const int p = withList([](PlayListManager& l) {
    const int previousIndex = l.getPreviousIndex();
    l.setCurrent(previousIndex);
    return previousIndex;
  });
  return p == -1 ? stop() : play(p);
}

bool VeltoLogic::next() {
  const int state = getPlayState();
  if (state == PlayState::Playing || state == PlayState::Paused) {
    if (!stopPlayback()) return false;
    reportState();
  }
  const int n = withList([](PlayListManager& l) {
    if (l.getCurrentIndex() < 0) {
      const int first = l.getFirstIndex();
      if (first < 0) return -2;
      l.setCurrent(first);
    }
    return l.getNextIndex();
  });
  if (n == -2) {
    stop();
    return false;
  }
  if (n == -1) stop();
  return play(n);
}

bool VeltoLogic::continueAfterTrack() {
  bool result = true;
  // Files, from RAM too, go on by themselves (joined or restarted); a CD
  // track is followed from here.
  if (cdMode_) {
    const int n = withList([](PlayListManager& l) {
      const int following = l.getFollowingIndex();
      return l.isEmpty() || !l.isValidIndex(following) ? -1 : following;
    });
    if (n < 0) {
      stop();
      result = false;
    } else {
      currentPath_ = withList([&](PlayListManager& l) { return l.getPath(n); });
      if (engine_ == nullptr || !applyOutputSettings()) {
        stop();
        result = false;
      } else {
        result = cdMode_ ? playCdTrack(n) : playFile(n);
      }
    }
  }
  reportState();
  return result;
}

bool VeltoLogic::getSignalPath(signalPath_t& path) { return engine_ != nullptr && engine_->getSignalPath(path); }

std::optional<bool> VeltoLogic::dopAnswer(const std::string& device) {
  std::lock_guard<std::mutex> guard(dopLock_);
  const auto found = dopAnswers_.find(device);
  if (found == dopAnswers_.end()) return std::nullopt;
  return found->second;
}

void VeltoLogic::setDopAnswer(const std::string& device, bool takesDop) {
  std::lock_guard<std::mutex> guard(dopLock_);
  dopAnswers_[device] = takesDop;
}

bool VeltoLogic::answerDopQuestion(bool takesDop) {
  int index = -1;
  {
    std::lock_guard<std::mutex> guard(dopLock_);
    if (dopQuestionIndex_ < 0) return false;
    dopAnswers_[dopQuestionDevice_] = takesDop;
    index = std::exchange(dopQuestionIndex_, -1);
  }
  // The device may have been changed meanwhile: the entry then starts on
  // the device configured now, asking again if need be.
  return playIndex(index, true);
}

bool VeltoLogic::getVolume(double& db, double& minDb, double& maxDb) {
  return engine_ != nullptr && engine_->getVolume(deviceName_, &db, &minDb, &maxDb);
}

bool VeltoLogic::setVolume(double db) { return engine_ != nullptr && engine_->setVolume(deviceName_, db); }

void VeltoLogic::setTrimEncoderDelay(bool on) {
  trimEncoderDelay_ = on;
  if (engine_ != nullptr) engine_->setTrimEncoderDelay(on);
}

void VeltoLogic::setResampling(bool on) { resample_ = on; }
