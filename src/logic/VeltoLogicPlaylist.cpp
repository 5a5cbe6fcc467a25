// SPDX-License-Identifier: GPL-3.0-or-later
// Playlist commands: adding files, playlist files, edits and track information.
#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "logic/CueEntries.h"
#include "logic/TrackToAdd.h"
#include "logic/VeltoLogic.h"
#include "platform/random/RandomId.h"

namespace {

bool isPlayableExtension(const std::string& path) {
  static const std::array<const char*, 10> kAccepted = {".wav", ".aif",  ".aiff", ".m4a", ".dff",
                                                        ".dsf", ".flac", ".mp3",  ".ppl", ".cue"};
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(kAccepted.begin(), kAccepted.end(), ext) != kAccepted.end();
}

}  // namespace

bool VeltoLogic::readTrackInfo(TrackInfo& track, bool formatOnly) {
  if (engine_ == nullptr) return false;
  audioInfo_t format{};
  audioTagInfo_t tags;
  if (engine_->getAudioInfo(track.path, format, tags) != EngineResult::Done) return false;
  if (track.endFrame != 0) {
    // A cue sheet track keeps its own title and artist; its length is its range.
    const auto frames = static_cast<std::uint64_t>(std::llround(format.duration * format.sampleRate));
    if (format.sampleRate == 0 || track.endFrame <= track.firstFrame || track.endFrame > frames) return false;
    format.sampleCount = static_cast<std::uint32_t>(track.endFrame - track.firstFrame);
    format.duration = static_cast<double>(format.sampleCount) / format.sampleRate;
  } else if (!formatOnly) {
    track.title = tags.title;
    track.artist = tags.artist;
  }
  track.duration = format.duration;
  track.format = format;
  return true;
}

cue::AudioProbe VeltoLogic::audioProbe() {
  return [this](const std::string& path, audioInfo_t& format, audioTagInfo_t& tags) {
    return engine_ != nullptr && engine_->getAudioInfo(path, format, tags) == EngineResult::Done;
  };
}

bool VeltoLogic::expandCueSheets(std::vector<TrackToAdd>& entries) {
  std::vector<TrackToAdd> out;
  out.reserve(entries.size());
  std::vector<std::string> problems;
  const cue::AudioProbe probe = audioProbe();
  for (auto& entry : entries) {
    std::vector<TrackInfo> tracks;
    if (cue::isCueSheetPath(entry.track.path)) {
      tracks = cue::entriesFromCueSheet(entry.track.path, problems, probe);
    } else if (!entry.fromPlaylistFile && entry.track.path.size() > 5 &&
               strcasecmp(entry.track.path.c_str() + entry.track.path.size() - 5, ".flac") == 0) {
      tracks = cue::entriesFromEmbeddedCueSheet(entry.track.path, problems, probe);
      if (tracks.empty()) out.push_back(std::move(entry));
    } else {
      out.push_back(std::move(entry));
    }
    for (auto& t : tracks) {
      TrackToAdd added;
      added.track = std::move(t);
      added.described = true;
      out.push_back(std::move(added));
    }
  }
  entries = std::move(out);
  std::vector<std::pair<std::uint32_t, std::string>> errors;
  for (auto& p : problems) errors.emplace_back(PlayerErrors::CueTrackRefused, std::move(p));
  reportErrors(errors);
  return true;
}

std::string VeltoLogic::getAlbum(const char* path) {
  if (engine_ == nullptr || path == nullptr || *path == '\0') return {};
  audioInfo_t format{};
  audioTagInfo_t tags;
  if (engine_->getAudioInfo(path, format, tags) != EngineResult::Done) return {};
  return tags.album;
}

bool VeltoLogic::setPlaylist(std::vector<TrackInfo>& tracks) {
  for (auto& track : tracks) readTrackInfo(track, false);
  return withList([&](PlayListManager& l) { return l.setTracks(tracks); });
}

bool VeltoLogic::addFiles(std::vector<TrackInfo>& out, const std::vector<std::string>& paths, int insertAt) {
  if (engine_ == nullptr) return false;
  std::vector<TrackToAdd> entries;
  for (const auto& path : paths) {
    if (!isPlayableExtension(path)) {
      reportError(PlayerErrors::NotPlayable);
      continue;
    }
    TrackToAdd entry;
    entry.track.path = path;
    entries.push_back(std::move(entry));
  }
  // Only files are read here, no playlist state: no lock, so engine events
  // are never held up by a large playlist file.
  if (!playlist_.inlinePlaylists(entries)) return false;
  expandCueSheets(entries);
  std::vector<TrackInfo> tracks;
  tracks.reserve(entries.size());
  for (auto& entry : entries) {
    if (entry.described) {
      tracks.push_back(std::move(entry.track));
      continue;
    }
    entry.track.id = platform::newTrackId();
    if (readTrackInfo(entry.track, entry.fromPlaylistFile)) tracks.push_back(std::move(entry.track));
  }
  const bool inserted = withList([&](PlayListManager& l) {
    const bool ok = l.insertTracks(tracks, insertAt);
    if (ok) l.getTracks(out);
    return ok;
  });
  if (inserted) engine_->resetPreload();
  return inserted;
}

bool VeltoLogic::removeTracks(std::vector<TrackInfo>& out, const std::vector<int>& indexes) {
  const bool empty = withList([&](PlayListManager& l) {
    l.removeTracks(indexes);
    l.getTracks(out);
    return l.isEmpty();
  });
  if (engine_ != nullptr) engine_->resetPreload();
  if (cdMode_ && empty) cdMode_ = false;
  return true;
}

bool VeltoLogic::moveTracks(std::vector<TrackInfo>& out, const std::vector<int>& indexes, int beforeIndex) {
  withList([&](PlayListManager& l) {
    l.moveTracks(indexes, beforeIndex);
    l.getTracks(out);
  });
  if (engine_ != nullptr) engine_->resetPreload();
  return true;
}

bool VeltoLogic::newPlaylist() {
  cdMode_ = false;
  return withList([](PlayListManager& l) { return l.clear(); });
}

bool VeltoLogic::openPlaylist(std::vector<TrackInfo>& out, const char* path) {
  if (path == nullptr || engine_ == nullptr) return false;
  cdMode_ = false;
  const bool loaded = withList([&](PlayListManager& l) {
    if (!l.loadFromFile(path)) return false;
    l.getTracks(out);
    return true;
  });
  if (!loaded) {
    currentPath_ = path;
    reportError(PlayerErrors::OpenPlaylistFailed);
    return false;
  }
  for (auto& track : out) readTrackInfo(track, true);
  // Just opened, the list is the file: nothing to save until it is edited.
  return withList([&](PlayListManager& l) {
    if (!l.setTracks(out)) return false;
    l.markSaved();
    return true;
  });
}

bool VeltoLogic::isPlaylistSaved() {
  return withList([](PlayListManager& l) { return !l.isChanged(); });
}

bool VeltoLogic::savePlaylist(const char* path) {
  if (path != nullptr && withList([&](PlayListManager& l) { return l.saveToFile(path); })) return true;
  currentPath_ = path != nullptr ? path : "";
  reportError(PlayerErrors::SavePlaylistFailed);
  return false;
}
