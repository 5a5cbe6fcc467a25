// SPDX-License-Identifier: GPL-3.0-or-later
// Commands that describe the player and the server.
#include <algorithm>
#include <cctype>
#include <span>
#include <string>

#include "logic/PlayState.h"
#include "remote/mpd/CommandTable.h"
#include "remote/mpd/SongFormat.h"

namespace mpd::commands {

namespace {

// Appends one reply line "key: value\n"; for example line(out, "volume", "50") adds "volume:
// 50\n".
void line(std::string& out, const char* key, const std::string& value) {
  out += key;
  out += ": ";
  out += value;
  out.push_back('\n');
}

// Started counts as playing. Any other state, including values this switch does not know, is
// reported as "stop".
const char* stateWord(int state) {
  switch (state) {
    case PlayState::Playing:
    case PlayState::Started: return "play";
    case PlayState::Paused: return "pause";
    default: return "stop";
  }
}

// "44100:24:2", or "dsd64:2" for DSD (its 1-bit rate over 44.1 kHz).
std::string audioFormat(const signalPath_t& p) {
  // The integer division gives the DSD multiple, so 2822400 / 44100 = 64 and two channels give
  // "dsd64:2". PCM reads as rate:bits:channels, such as "96000:24:2".
  if (p.sourceDsd) return "dsd" + std::to_string(p.sourceRate / 44100) + ":" + std::to_string(p.sourceChannels);
  return std::to_string(p.sourceRate) + ":" + std::to_string(p.sourceBits) + ":" + std::to_string(p.sourceChannels);
}

}  // namespace

// Repeat mode 0 is off, and any other value reports repeat on. Mode 2 also reports single, so mode
// 1 gives repeat 1 single 0, and mode 2 gives repeat 1 single 1. Consume is always reported off.
Result status(Context& c) {
  IVeltoLogicAPI& logic = c.logic;
  QueueModel& queue = c.service.queue();
  const int state = logic.getPlayState();
  const int repeatMode = logic.getRepeatMode();
  line(c.out, "volume", std::to_string(c.service.volumePercent()));
  line(c.out, "repeat", repeatMode != 0 ? "1" : "0");
  line(c.out, "random", logic.getShuffle() ? "1" : "0");
  line(c.out, "single", repeatMode == 2 ? "1" : "0");
  line(c.out, "consume", "0");
  line(c.out, "playlist", std::to_string(queue.version()));
  line(c.out, "playlistlength", std::to_string(queue.size()));
  line(c.out, "state", stateWord(state));
  // An index outside the queue, such as -1 when nothing is current, leaves out song, songid and
  // all the timing and format lines.
  const int current = logic.getCurrentIndex();
  if (current >= 0 && current < queue.size()) {
    const QueueModel::Song& song = queue.songs()[static_cast<std::size_t>(current)];
    line(c.out, "song", std::to_string(current));
    line(c.out, "songid", std::to_string(song.id));
    // Elapsed time, bitrate and audio format appear only while playing, started or paused. A
    // stopped player still reports the duration of its current entry.
    const bool active = state == PlayState::Playing || state == PlayState::Started || state == PlayState::Paused;
    if (active) {
      const std::uint64_t at = logic.getPlayTime();
      // Pairs the play time with the duration cut to a whole number, with negative durations shown
      // as 0; play time 75 and duration 241.6 give "75:241".
      line(c.out, "time",
           std::to_string(at) + ":" + std::to_string(static_cast<long long>(std::max(0.0, song.track.duration))));
      line(c.out, "elapsed", seconds(static_cast<double>(at)));
      // The bitrate is turned into thousands: 320000 prints as 320. A bitrate of 0 or less leaves
      // the line out.
      if (song.track.format.bitRate > 0) line(c.out, "bitrate", std::to_string(song.track.format.bitRate / 1000));
    }
    if (song.track.duration > 0) line(c.out, "duration", seconds(song.track.duration));
    signalPath_t path{};
    // The path starts zeroed, and the audio line is written only when getSignalPath reports
    // success.
    if (active && logic.getSignalPath(path)) line(c.out, "audio", audioFormat(path));
  }
  // The next entry gets the same bounds check as the current one; its id is looked up by position
  // with idAt.
  const int following = logic.getFollowingIndex();
  if (following >= 0 && following < queue.size()) {
    line(c.out, "nextsong", std::to_string(following));
    line(c.out, "nextsongid", std::to_string(queue.idAt(following)));
  }
  // A job number of 0 means no library update is running, so the line is left out.
  if (library::Library* lib = c.service.library(); lib != nullptr && lib->updating() != 0)
    line(c.out, "updating_db", std::to_string(lib->updating()));
  // The stored error text stays in status until "clearerror" empties it.
  if (!c.service.error().empty()) line(c.out, "error", c.service.error());
  return std::nullopt;
}

// With no current entry in range, the reply has no lines and still succeeds.
Result currentSong(Context& c) {
  const int current = c.logic.getCurrentIndex();
  QueueModel& queue = c.service.queue();
  if (current >= 0 && current < queue.size())
    writeSong(c.out, c.service.music(), queue.songs()[static_cast<std::size_t>(current)], current, c.client.tagMask);
  return std::nullopt;
}

// Without a library, the library counts come from a default-constructed Stats. Uptime and playtime
// come from the service either way.
Result stats(Context& c) {
  library::LibraryDatabase::Stats st;
  if (library::Library* lib = c.service.library()) st = lib->database().stats();
  line(c.out, "uptime", std::to_string(c.service.uptime()));
  line(c.out, "playtime", std::to_string(c.service.playtime()));
  line(c.out, "artists", std::to_string(st.artists));
  line(c.out, "albums", std::to_string(st.albums));
  line(c.out, "songs", std::to_string(st.songs));
  line(c.out, "db_playtime", std::to_string(static_cast<long long>(st.playtime)));
  line(c.out, "db_update", std::to_string(st.updated));
  return std::nullopt;
}

Result ping(Context&) { return std::nullopt; }

// Only raises the close flag on the context; it writes no reply lines.
Result close(Context& c) {
  c.close = true;
  return std::nullopt;
}

Result clearError(Context& c) {
  c.service.clearError();
  return std::nullopt;
}

namespace {

// A client may run a command when it holds every permission bit the entry asks for. The flag picks
// which side to print, so each table entry appears in exactly one of "commands" and "notcommands".
void listCommands(Context& c, bool permitted) {
  for (const CommandInfo& info : commandTable()) {
    const bool allowed = (c.client.permissions & info.permission) == info.permission;
    if (allowed == permitted) line(c.out, "command", info.name);
  }
}

}  // namespace

Result commands(Context& c) {
  listCommands(c, true);
  return std::nullopt;
}

Result notCommands(Context& c) {
  listCommands(c, false);
  return std::nullopt;
}

namespace {

// Tag types other servers send that our listings never carry.
constexpr const char* kOtherTagNames[] = {"ArtistSort",
                                          "AlbumSort",
                                          "AlbumArtistSort",
                                          "Name",
                                          "OriginalDate",
                                          "ComposerSort",
                                          "Performer",
                                          "Conductor",
                                          "Work",
                                          "Movement",
                                          "MovementNumber",
                                          "Ensemble",
                                          "Location",
                                          "Grouping",
                                          "Comment",
                                          "Label",
                                          "MUSICBRAINZ_ARTISTID",
                                          "MUSICBRAINZ_ALBUMID",
                                          "MUSICBRAINZ_ALBUMARTISTID",
                                          "MUSICBRAINZ_TRACKID",
                                          "MUSICBRAINZ_RELEASETRACKID",
                                          "MUSICBRAINZ_WORKID"};
// Wraps the array in a span so tagIndex can search either this list or tagTypeNames().
constexpr std::span<const char* const> kOtherTags{kOtherTagNames};

// Compares whole words, ignoring case, so "artist" matches "Artist" but "art" matches nothing
// because the lengths differ. Returns the position in `names`, or -1.
int tagIndex(std::span<const char* const> names, const std::string& word) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view n = names[i];
    if (n.size() == word.size() && std::equal(n.begin(), n.end(), word.begin(), [](char x, char y) {
          return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        }))
      return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// Bit i of tagMask stands for tagTypeNames()[i]. `all` sets one bit per known name: 9 names give
// 0x1FF. This needs fewer than 32 names for the shift to fit.
Result tagTypes(Context& c) {
  const auto names = tagTypeNames();
  const std::uint32_t all = (1U << names.size()) - 1;
  // Without a sub command, lists the enabled tag types in tagTypeNames order.
  if (c.args.size() == 1) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if ((c.client.tagMask & (1U << i)) != 0) line(c.out, "tagtype", names[i]);
    }
    return std::nullopt;
  }
  const std::string& verb = c.args[1];
  if (verb == "all" || verb == "clear") {
    // "all" and "clear" take no tag names after them.
    if (c.args.size() != 2) return fail(AckCode::Arg, "too many arguments");
    c.client.tagMask = verb == "all" ? all : 0;
    return std::nullopt;
  }
  if (verb != "enable" && verb != "disable") return fail(AckCode::Arg, "Unknown sub command");
  if (c.args.size() < 3) return fail(AckCode::Arg, "Not enough arguments");
  std::uint32_t mask = 0;
  // Every name is checked before tagMask changes, so one unknown name rejects the whole command
  // and leaves the mask as it was.
  for (std::size_t a = 2; a < c.args.size(); ++a) {
    const int ours = tagIndex(names, c.args[a]);
    if (ours >= 0) {
      mask |= 1U << static_cast<unsigned>(ours);
    } else if (tagIndex(kOtherTags, c.args[a]) < 0) {
      return fail(AckCode::Arg, "Unknown tag type: " + c.args[a]);
    }
    // Tags the protocol knows and we never send need no switching.
  }
  // Enable ORs in the new bits and then keeps only known bits, which drops the high bits of the
  // initial ~0U. Disable clears just the named bits. For example, mask 0b101 with enable for index
  // 1 becomes 0b111.
  c.client.tagMask = verb == "enable" ? (c.client.tagMask | mask) & all : c.client.tagMask & ~mask;
  return std::nullopt;
}

Result urlHandlers(Context& c) {
  // Local files by absolute URI are only for a local client of our own user.
  if (c.client.trustedLocal) line(c.out, "handler", "file://");
  return std::nullopt;
}

// A fixed list, not asked of the player. "m4a" appears under both "alac" and "av".
Result decoders(Context& c) {
  struct Plugin {
    const char* name;
    std::initializer_list<const char*> suffixes;
  };
  static const Plugin plugins[] = {
      {"wave", {"wav"}}, {"aiff", {"aif", "aiff", "aifc"}},
      {"alac", {"m4a"}}, {"dsdiff", {"dff"}},
      {"dsf", {"dsf"}},  {"flac", {"flac"}},
      {"mp3", {"mp3"}},  {"av", {"aac", "mp4", "m4a", "m4b", "opus", "ogg", "oga", "wv", "ape", "tta", "mpc", "wma"}},
  };
  for (const Plugin& p : plugins) {
    line(c.out, "plugin", p.name);
    for (const char* s : p.suffixes) line(c.out, "suffix", s);
  }
  return std::nullopt;
}

}  // namespace mpd::commands
