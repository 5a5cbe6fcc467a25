// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "logic/IVLCallbackListener.h"
#include "logic/IVeltoLogicAPI.h"

// A listener that only posts: every report becomes a message in a queue, to
// be taken and answered on the control thread, the way a window handles
// posted messages. Used by quelda-play and the logic's tests.
class PostedListener : public IVLCallbackListener {
 public:
  struct Message {
    enum Kind {
      PlayState,
      PlayTime,
      TrackFinished,
      RamLoadProgress,
      RamLoadCompleted,
      RamLoadStopped,
      Error,
      PlaylistEnd,
      RestartAt,
      PreloadRequest,
      TracksParsed,
      DopQuestion,  // path: the device
      PlaylistChanged,
    };
    Kind kind = PlayState;
    int state = 0;
    int index = -1;
    std::uint64_t value = 0;  // seconds; an Error: milliseconds of audio missing, or 0
    std::uint32_t code = 0;
    bool hasId = false;
    TrackId id{};  // copied: the engine's pointer is only valid during the call
    bool hasPath = false;
    std::string path;  // an error's file, as it was when the error happened
  };

  void onPlayStateChanged(int state, int index) override;
  void onPlayTime(std::uint64_t seconds, std::uint32_t tag) override;
  void onTrackFinished(std::uint32_t tag) override;
  void onRamLoadProgress(std::uint64_t seconds, std::uint32_t tag) override;
  void onRamLoadCompleted(std::uint32_t tag) override;
  void onRamLoadStopped(std::uint32_t code) override;
  void onError(std::uint32_t code) override;
  void onErrorAt(std::uint32_t code, const std::string& path) override;
  // An Error message whose value is the milliseconds missing.
  void onDataMissing(std::uint32_t code, const std::string& path, std::uint64_t milliseconds) override;
  void onPlaylistEnd() override;
  void onRestartAt(const TrackId* id) override;
  void onPreloadRequest(const TrackId* id) override;
  void onTracksParsed() override;
  void onDopQuestion(const std::string& device) override;
  void onPlaylistChanged() override;

  // The next message, waiting up to `timeout`; false when none came.
  bool take(Message& out, std::chrono::milliseconds timeout);
  // The answers a front end gives: continue, end, restart, preload, stop;
  // with nobody to ask, a device is not taken to decode DoP.
  static void answer(IVeltoLogicAPI& logic, const Message& message);
  // The file an error message is shown with.
  static std::string errorPath(IVeltoLogicAPI& logic, const Message& message);

 private:
  void post(Message message);
  std::mutex lock_;
  std::condition_variable posted_;
  std::deque<Message> queue_;
};
