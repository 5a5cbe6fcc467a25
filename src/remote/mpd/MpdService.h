// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "library/Library.h"
#include "logic/IVeltoLogicAPI.h"
#include "remote/mpd/Ack.h"
#include "remote/mpd/ClientState.h"
#include "remote/mpd/MusicFolder.h"
#include "remote/mpd/QueueModel.h"
#include "remote/mpd/RequestReader.h"

namespace mpd {

// The protocol's commands run against the player logic. Every call is made
// on the logic's control thread. It watches the player for changes, whoever
// made them, and reports them as idle subsystems.
class MpdService {
 public:
  struct Config {
    std::string musicFolder;
    bool followLinksOut = false;
    std::string playlistFolder;  // the stored playlists' .m3u8 files; made on the first save
  };
  MpdService(IVeltoLogicAPI& logic, const Config& config);

  // Called with the idle subsystems that changed (from the control thread).
  void setChangeListener(std::function<void(unsigned)> listener) { changed_ = std::move(listener); }
  // Runs a request and returns the whole reply; `close` is set by "close".
  std::string execute(const Request& request, ClientState& client, bool& close);
  // Looks for changes the service did not make itself: after a report from
  // the logic, or an action of another front end. With playlist, the list is
  // compared too (that costs a copy of it).
  void refresh(bool playlist);
  // Entries whose files were read in the background (takeParsedTracks):
  // their tags and lengths change in the queue without a copy of the list.
  void tracksRead(const std::vector<std::pair<int, TrackInfo>>& tracks);
  // The music library the library commands browse; none: they answer that there is no database.
  // `post` runs a job on the control thread; an update's end comes back through it.
  void setLibrary(library::Library* library, std::function<void(std::function<void()>)> post) {
    library_ = library;
    post_ = std::move(post);
  }
  library::Library* library() { return library_; }
  // Starts an update of the library (or joins the one under way); its job number, 0 when none could start.
  unsigned startLibraryUpdate(bool full);
  // An update of the library ended (called on the control thread).
  void libraryUpdated(unsigned job, bool changed, const std::string& error) {
    if (library_ != nullptr) library_->ended(job);
    if (!error.empty()) setError("cannot update the music library: " + error);
    touch(changed ? idle::Update | idle::Database : idle::Update);
    refresh(false);
  }
  // The error shown in "status" until "clearerror" or the next play.
  void setError(std::string text) { error_ = std::move(text); }

  // For the commands.
  IVeltoLogicAPI& logic() { return logic_; }
  QueueModel& queue() { return queue_; }
  const MusicFolder& music() const { return music_; }
  const std::string& playlistFolder() const { return playlistFolder_; }
  const std::string& error() const { return error_; }
  void clearError() { error_.clear(); }
  // Seconds since the service started, and spent playing.
  std::uint64_t uptime() const;
  std::uint64_t playtime() const;
  // A change the snapshot cannot see (a seek within the same song).
  void touch(unsigned bits) { forced_ |= bits; }
  // Volume in percent of the device's hardware range; -1 without one.
  int volumePercent();

 private:
  struct Snapshot {
    int state = 0;
    int songId = -1;
    std::uint32_t queueVersion = 0;
    int volume = -1;
    int repeatMode = 0;
    bool shuffle = false;
    std::string device;
    std::uint32_t signalSession = 0;
  };
  Snapshot take();
  void accountPlaytime(int state);

  IVeltoLogicAPI& logic_;
  library::Library* library_ = nullptr;
  std::function<void(std::function<void()>)> post_;
  MusicFolder music_;
  std::string playlistFolder_;
  QueueModel queue_;
  std::function<void(unsigned)> changed_;
  Snapshot last_;
  unsigned forced_ = 0;
  bool playlistDirty_ = true;
  std::string error_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point playingSince_{};
  std::chrono::steady_clock::duration played_{};
  bool playing_ = false;
};

// One command's view of the world.
struct Context {
  MpdService& service;
  IVeltoLogicAPI& logic;
  const std::vector<std::string>& args;  // args[0] is the command's name
  std::string& out;
  ClientState& client;
  bool close = false;
};

}  // namespace mpd
