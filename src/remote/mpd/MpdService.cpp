// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/mpd/MpdService.h"

#include <cmath>

#include "logic/PlayState.h"
#include "remote/mpd/CommandTable.h"

namespace mpd {

// Runs protocol requests against the player logic and turns player changes, whoever made them,
// into idle subsystem bits. execute passes each command through run, which checks in turn for a
// tokenizing error, an entry in the command table, the permission bits and the argument count
// before calling the handler; list modes first offer runs of commands to commands::addRun. Every
// return from execute calls refresh. refresh compares a fresh Snapshot with the previous one, adds
// the bits queued by touch, and hands the union to the change listener. idle::name gives the
// protocol word for one listed bit, or null for any other value.
const char* idle::name(unsigned bit) {
  switch (bit) {
    case Player: return "player";
    case Mixer: return "mixer";
    case Options: return "options";
    case Playlist: return "playlist";
    case Output: return "output";
    case Database: return "database";
    case Update: return "update";
    case StoredPlaylist: return "stored_playlist";
    default: return nullptr;
  }
}

MpdService::MpdService(IVeltoLogicAPI& logic, const Config& config)
    : logic_(logic), music_(config.musicFolder, config.followLinksOut), playlistFolder_(config.playlistFolder) {}

namespace {

Result run(Context& c, const Command& command) {
  if (!command.tokenizeError.empty()) return fail(AckCode::Arg, command.tokenizeError);
  const CommandInfo* info = findCommand(command.name());
  if (info == nullptr) return fail(AckCode::Unknown, "unknown command \"" + command.name() + "\"");
  // Every bit the command needs must be held: a command needing 5 (Read|Control) from a client
  // holding 1 gives 1 & 5 = 1, which is not 5, so it is refused.
  if ((c.client.permissions & info->permission) != info->permission)
    return fail(AckCode::Permission, "you don't have permission for \"" + command.name() + "\"");
  // words[0] is the command's name, so "seek 3 10" gives 2; a negative maxArgs sets no upper
  // limit.
  const int given = static_cast<int>(command.words.size()) - 1;
  if (given < info->minArgs || (info->maxArgs >= 0 && given > info->maxArgs))
    return fail(AckCode::Arg, "wrong number of arguments for \"" + command.name() + "\"");
  return info->handler(c);
}

}  // namespace

std::string MpdService::execute(const Request& request, ClientState& client, bool& close) {
  std::string out;
  // The position reported in an ACK, counted over commands answered, including those answered by
  // addRun.
  int index = 0;
  for (std::size_t i = 0; i < request.commands.size(); ++i) {
    if (request.mode != Request::Mode::Single) {
      // npos ends the request with whatever addRun left in out. A positive count means that many
      // commands were answered at once: at i = 0 with 3 answered, i becomes 2, and the loop's ++i
      // resumes at 3.
      const std::size_t answered = commands::addRun(*this, request, i, client, out);
      if (answered == std::string::npos) {
        refresh(false);
        return out;
      }
      if (answered > 0) {
        i += answered - 1;
        index += static_cast<int>(answered);
        continue;
      }
    }
    const Command& command = request.commands[i];
    Context c{*this, logic_, command.words, out, client};
    Result r = run(c, command);
    // A set Result is an error: the ACK ends the reply, and no later command of the request runs.
    if (r) {
      // An unknown command is named in the message, not between the braces.
      const bool unknown = r->code == AckCode::Unknown || !command.tokenizeError.empty();
      out += formatAck(*r, index, unknown ? std::string_view() : std::string_view(command.name()));
      refresh(false);
      return out;
    }
    if (c.close) {
      // "close" gets no OK, only what the command wrote before it.
      close = true;
      refresh(false);
      return out;
    }
    if (request.mode == Request::Mode::ListOk) out += "list_OK\n";
    ++index;
  }
  out += "OK\n";
  refresh(false);
  return out;
}

unsigned MpdService::startLibraryUpdate(bool full) {
  if (library_ == nullptr) return 0;
  const unsigned before = library_->updating();
  // The callback copies post_, so a later setLibrary does not change where this job's end is
  // delivered; a cancelled scan reports no error.
  const unsigned job = library_->update(full, [this, post = post_](unsigned ended, const library::ScanResult& r) {
    std::string error = r.ok || r.cancelled ? std::string() : r.error;
    if (post) post([this, ended, changed = r.changed, error] { libraryUpdated(ended, changed, error); });
  });
  // When update returns the job that was already running, the client joined it, and no new Update
  // bit is raised.
  if (job != 0 && job != before) touch(idle::Update);
  return job;
}

int MpdService::volumePercent() {
  double db = 0;
  double minDb = 0;
  double maxDb = 0;
  if (!logic_.getVolume(db, minDb, maxDb) || maxDb <= minDb) return -1;
  // With a range of -60..0 dB and -15 dB: 45 / 60 * 100 = 75 percent. A level outside the range is
  // clamped to 0 or 100.
  const double percent = (db - minDb) / (maxDb - minDb) * 100.0;
  return static_cast<int>(std::lround(std::clamp(percent, 0.0, 100.0)));
}

MpdService::Snapshot MpdService::take() {
  Snapshot s;
  s.state = logic_.getPlayState();
  s.songId = queue_.idAt(logic_.getCurrentIndex());
  s.queueVersion = queue_.version();
  s.volume = volumePercent();
  s.repeatMode = logic_.getRepeatMode();
  s.shuffle = logic_.getShuffle();
  s.device = logic_.getDevice();
  signalPath_t path{};
  if (logic_.getSignalPath(path)) s.signalSession = path.session;
  return s;
}

void MpdService::accountPlaytime(int state) {
  const bool playing = state == PlayState::Playing || state == PlayState::Started;
  const auto now = std::chrono::steady_clock::now();
  // The interval since the last call is charged to the state seen then, so playtime is only as
  // fine as the gaps between refreshes.
  if (playing_) played_ += now - playingSince_;
  playingSince_ = now;
  playing_ = playing;
}

std::uint64_t MpdService::uptime() const {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_).count());
}

std::uint64_t MpdService::playtime() const {
  auto total = played_;
  // Adds the interval still open since the last refresh, so a running song counts up to now.
  if (playing_) total += std::chrono::steady_clock::now() - playingSince_;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(total).count());
}

void MpdService::tracksRead(const std::vector<std::pair<int, TrackInfo>>& tracks) {
  // An entry not where the logic says (the list moved meanwhile) sends us to the whole list.
  if (!queue_.updated(tracks)) playlistDirty_ = true;
  refresh(false);
}

void MpdService::refresh(bool playlist) {
  // A dirty list is fetched even when refresh(false) is called, for example after tracksRead found
  // an entry out of place.
  if (playlist || playlistDirty_) {
    playlistDirty_ = false;
    std::vector<TrackInfo> list;
    logic_.getPlaylist(list);
    queue_.update(std::move(list));
  }
  const Snapshot now = take();
  accountPlaytime(now.state);
  // Forced bits are consumed here, so each touch is reported once.
  unsigned bits = std::exchange(forced_, 0U);
  if (now.state != last_.state || now.songId != last_.songId) bits |= idle::Player;
  if (now.queueVersion != last_.queueVersion) bits |= idle::Playlist;
  if (now.volume != last_.volume) bits |= idle::Mixer;
  if (now.repeatMode != last_.repeatMode || now.shuffle != last_.shuffle) bits |= idle::Options;
  if (now.device != last_.device || now.signalSession != last_.signalSession) bits |= idle::Output;
  last_ = now;
  // last_ is updated even with no listener, so changes before setChangeListener are not reported
  // later.
  if (bits != 0 && changed_) changed_(bits);
}

}  // namespace mpd
