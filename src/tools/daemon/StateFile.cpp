// SPDX-License-Identifier: GPL-3.0-or-later
#include "StateFile.h"

#include <cstdio>
#include <filesystem>

#include "logic/PlayState.h"
#include "platform/config/IniFile.h"

StateFile::StateFile(std::string folder) : folder_(std::move(folder)) {
  // Adds the slash so names can simply be appended. An empty folder leaves both paths relative to
  // the working directory.
  if (!folder_.empty() && folder_.back() != '/') folder_.push_back('/');
}

bool StateFile::save(IVeltoLogicAPI& logic) const {
  std::vector<TrackInfo> list;
  logic.getPlaylist(list);
  bool ok = true;
  // An empty queue deletes the file so restore won't load an older one. The error code absorbs a
  // file that does not exist.
  if (list.empty()) {
    std::error_code ec;
    std::filesystem::remove(queuePath(), ec);
  } else {
    ok = logic.savePlaylist(queuePath().c_str());
  }
  platform::IniFile file;
  auto& s = file.sectionForWrite("State");
  const int state = logic.getPlayState();
  // Paused maps to "pause", Playing or Started to "play", and every other state to "stop".
  s.set("State", state == PlayState::Paused                                   ? "pause"
                 : state == PlayState::Playing || state == PlayState::Started ? "play"
                                                                              : "stop");
  s.set("Current", std::to_string(logic.getCurrentIndex()));
  s.set("Position", std::to_string(logic.getPlayTime()));
  s.set("Repeat", std::to_string(logic.getRepeatMode()));
  s.set("Shuffle", logic.getShuffle() ? "1" : "0");
  double db = 0;
  double minDb = 0;
  double maxDb = 0;
  // VolumeDb is written only when getVolume succeeds; otherwise restore leaves the volume as it
  // is.
  if (logic.getVolume(db, minDb, maxDb)) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", db);
    s.set("VolumeDb", text);
  }
  // The state file is written even when saving the queue failed; either failure makes the result
  // false.
  return file.save(statePath()) && ok;
}

void StateFile::restore(IVeltoLogicAPI& logic) const {
  std::error_code ec;
  // The queue is loaded before the state, because Current is an index into it.
  if (std::filesystem::exists(queuePath(), ec)) {
    std::vector<TrackInfo> list;
    logic.openPlaylist(list, queuePath().c_str());
  }
  const auto file = platform::IniFile::load(statePath());
  const platform::IniSection* s = file ? file->section("State") : nullptr;
  // A missing file or missing [State] section restores only the queue.
  if (s == nullptr) return;
  logic.setRepeatMode(static_cast<int>(s->integer("Repeat", 0)));
  logic.setShuffle(s->flag("Shuffle", false));
  if (const auto volume = s->get("VolumeDb")) {
    double db = 0;
    double minDb = 0;
    double maxDb = 0;
    // strtod yields 0 for text it cannot read, so a damaged value sets 0 dB.
    if (logic.getVolume(db, minDb, maxDb)) logic.setVolume(std::strtod(volume->c_str(), nullptr));
  }
  const std::string state = s->value("State", "stop");
  const int current = static_cast<int>(s->integer("Current", -1));
  // A stopped state, or a Current that is absent or negative, leaves playback stopped.
  if (state == "stop" || current < 0) return;
  if (!logic.playIndex(current, true)) return;
  // Paused first: a seek while paused is where playback resumes, and is what the position shows.
  if (state == "pause") logic.pause();
  // Only a positive position seeks; 0 or an absent key starts the entry from its beginning.
  if (const long long at = s->integer("Position", 0); at > 0) logic.seek(static_cast<std::uint64_t>(at));
}
