// SPDX-License-Identifier: GPL-3.0-or-later
// Playback, volume and play options.
#include <algorithm>
#include <cmath>

#include "logic/PlayState.h"
#include "remote/mpd/Arguments.h"
#include "remote/mpd/CommandTable.h"

namespace mpd::commands {

namespace {

// Playback, seek, volume and option commands act on queue positions through the logic. active
// counts Playing, Started and Paused. playAt and seekTo check the position against the queue's
// size before calling playIndex. started clears the service's error when playback starts and maps
// a failure to a System ACK. Volume commands map percent linearly onto the logic's dB range.
// repeat and single share the logic's repeat mode: 0 off, 1 the whole list, 2 one title.
bool active(int state) {
  return state == PlayState::Playing || state == PlayState::Started || state == PlayState::Paused;
}

Result started(Context& c, bool ok) {
  if (ok) {
    c.service.clearError();
    return std::nullopt;
  }
  return fail(AckCode::System, "cannot play");
}

Result playAt(Context& c, int position) {
  if (position < 0 || position >= c.service.queue().size()) return fail(AckCode::Arg, "Bad song index");
  // The second argument is false only when the position is the current index.
  return started(c, c.logic.playIndex(position, position != c.logic.getCurrentIndex()));
}

// Plays `position` from `at` seconds: a song not playing is started first.
Result seekTo(Context& c, int position, double at) {
  if (position < 0 || position >= c.service.queue().size()) return fail(AckCode::Arg, "Bad song index");
  // A negative time is clamped to 0, so "seekcur -40" at 30 s seeks to the start.
  if (at < 0) at = 0;
  // A seek needs the song running: another position, or a stopped player, is started first.
  if (position != c.logic.getCurrentIndex() || !active(c.logic.getPlayState())) {
    if (!c.logic.playIndex(position, true)) return fail(AckCode::System, "cannot play");
  }
  if (!c.logic.seek(static_cast<std::uint64_t>(at))) return fail(AckCode::System, "cannot seek");
  // A seek within the same song changes nothing the snapshot compares, so Player is forced.
  c.service.touch(idle::Player);
  return std::nullopt;
}

Result setPercent(Context& c, int percent) {
  double db = 0;
  double minDb = 0;
  double maxDb = 0;
  if (!c.logic.getVolume(db, minDb, maxDb) || maxDb <= minDb) return fail(AckCode::System, "No mixer");
  percent = std::clamp(percent, 0, 100);
  // Range -80..0 dB at 25 percent gives -80 + 80 * 0.25 = -60 dB.
  if (!c.logic.setVolume(minDb + (maxDb - minDb) * percent / 100.0))
    return fail(AckCode::System, "cannot set the volume");
  return std::nullopt;
}

}  // namespace

Result play(Context& c) {
  if (c.args.size() > 1) {
    int position = 0;
    if (auto r = parseInt(c.args[1], position)) return r;
    // A negative position, as in "play -1", falls through to resume or start.
    if (position >= 0) return playAt(c, position);
  }
  const int current = c.logic.getCurrentIndex();
  const int state = c.logic.getPlayState();
  if (state == PlayState::Playing || state == PlayState::Started) return std::nullopt;
  // With no current song, play starts from the first index; an empty list answers OK and does
  // nothing.
  const int from = current >= 0 ? current : c.logic.getFirstIndex();
  if (from < 0) return std::nullopt;
  return started(c, c.logic.play(from));
}

Result playId(Context& c) {
  if (c.args.size() == 1) return play(c);
  int position = 0;
  // "-1" names no song, so it acts as playid with no argument.
  if (c.args[1] == "-1") return play(c);
  if (auto r = songPosition(c, c.args[1], position)) return r;
  return playAt(c, position);
}

Result pause(Context& c) {
  const int state = c.logic.getPlayState();
  bool wanted = state != PlayState::Paused;  // no argument: toggle
  if (c.args.size() > 1) {
    if (auto r = parseBool(c.args[1], wanted)) return r;
  }
  // Pausing only acts while playing; "pause 1" when stopped or already paused answers OK.
  if (wanted && (state == PlayState::Playing || state == PlayState::Started)) {
    if (!c.logic.pause()) return fail(AckCode::System, "cannot pause");
  } else if (!wanted && state == PlayState::Paused) {
    // Resuming plays the current index again through play.
    return started(c, c.logic.play(c.logic.getCurrentIndex()));
  }
  return std::nullopt;
}

Result stop(Context& c) {
  c.logic.stop();
  return std::nullopt;
}

Result next(Context& c) {
  // next and previous do nothing while stopped and still answer OK.
  if (!active(c.logic.getPlayState())) return std::nullopt;
  c.logic.next();
  return std::nullopt;
}

Result previous(Context& c) {
  if (!active(c.logic.getPlayState())) return std::nullopt;
  c.logic.previous();
  return std::nullopt;
}

Result seek(Context& c) {
  int position = 0;
  double at = 0;
  if (auto r = parseInt(c.args[1], position)) return r;
  if (auto r = parseSeconds(c.args[2], at)) return r;
  return seekTo(c, position, at);
}

Result seekId(Context& c) {
  int position = 0;
  double at = 0;
  if (auto r = songPosition(c, c.args[1], position)) return r;
  if (auto r = parseSeconds(c.args[2], at)) return r;
  return seekTo(c, position, at);
}

Result seekCur(Context& c) {
  const std::string& word = c.args[1];
  double at = 0;
  if (auto r = parseSeconds(word, at)) return r;
  const int current = c.logic.getCurrentIndex();
  if (current < 0 || !active(c.logic.getPlayState())) return fail(AckCode::PlayerSync, "Not playing");
  // "+N" and "-N" move from where playback is.
  if (word[0] == '+' || word[0] == '-') at += static_cast<double>(c.logic.getPlayTime());
  return seekTo(c, current, at);
}

Result setVol(Context& c) {
  int percent = 0;
  if (auto r = parseInt(c.args[1], percent)) return r;
  // setvol refuses values outside 0..100, while volume relies on setPercent clamping the sum.
  if (percent < 0 || percent > 100) return fail(AckCode::Arg, "Invalid volume value");
  return setPercent(c, percent);
}

Result getVol(Context& c) {
  const int percent = c.service.volumePercent();
  if (percent < 0) return fail(AckCode::System, "No mixer");
  c.out += "volume: " + std::to_string(percent) + "\n";
  return std::nullopt;
}

Result volume(Context& c) {
  int change = 0;
  if (auto r = parseInt(c.args[1], change)) return r;
  if (change < -100 || change > 100) return fail(AckCode::Arg, "Invalid volume value");
  const int now = c.service.volumePercent();
  if (now < 0) return fail(AckCode::System, "No mixer");
  // At 95 percent, "volume 10" asks for 105, which setPercent clamps to 100.
  return setPercent(c, now + change);
}

// The player has three modes: none, the whole list, one title. "single" is
// that last one, so it needs repeat on.
Result repeat(Context& c) {
  bool on = false;
  if (auto r = parseBool(c.args[1], on)) return r;
  const bool single = c.logic.getRepeatMode() == 2;
  // Turning repeat on keeps single (mode 2) when it was set; turning it off clears single as well.
  c.logic.setRepeatMode(on ? (single ? 2 : 1) : 0);
  return std::nullopt;
}

Result random(Context& c) {
  bool on = false;
  if (auto r = parseBool(c.args[1], on)) return r;
  c.logic.setShuffle(on);
  return std::nullopt;
}

Result single(Context& c) {
  if (c.args[1] == "oneshot") return fail(AckCode::Arg, "single oneshot is not supported by this player");
  bool on = false;
  if (auto r = parseBool(c.args[1], on)) return r;
  const int mode = c.logic.getRepeatMode();
  if (on && mode == 0) return fail(AckCode::Arg, "single needs repeat on: this player repeats one title");
  // Turning single off leaves repeat of the whole list (1) when repeat was on.
  c.logic.setRepeatMode(on ? 2 : (mode == 0 ? 0 : 1));
  return std::nullopt;
}

Result consume(Context& c) {
  bool on = false;
  if (auto r = parseBool(c.args[1], on)) return r;
  // Only "consume 0" is accepted, as a request that changes nothing.
  if (on) return fail(AckCode::Arg, "consume is not supported by this player");
  return std::nullopt;
}

}  // namespace mpd::commands
