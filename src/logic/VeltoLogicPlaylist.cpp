// SPDX-License-Identifier: GPL-3.0-or-later
// Playlist commands: adding files, playlist files, edits and track information.
#include "logic/InputExpansion.h"
#include "logic/TrackToAdd.h"
#include "logic/VeltoLogic.h"
#include "platform/random/RandomId.h"

namespace {

std::vector<std::pair<std::uint32_t, std::string>> refusals(const ExpandedInput& in) {
  std::vector<std::pair<std::uint32_t, std::string>> errors;
  for (const auto& path : in.unreadablePlaylists) errors.emplace_back(PlayerErrors::OpenPlaylistFailed, path);
  for (const auto& line : in.refusedLines)
    errors.emplace_back(PlayerErrors::PlaylistEntryRefused, playlistpaths::describe(line));
  return errors;
}

}  // namespace

bool VeltoLogic::readTrackInfo(TrackInfo& track, bool formatOnly) {
  if (engine_ == nullptr) return false;
  audioInfo_t format{};
  audioTagInfo_t tags;
  if (engine_->getAudioInfo(track.path, format, tags) != EngineResult::Done) return false;
  if (!formatOnly) {
    track.title = tags.title;
    track.artist = tags.artist;
  }
  track.duration = format.duration;
  track.format = format;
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
  // Only files are read here, no playlist state: no lock, so engine events
  // are never held up by a large playlist file or folder.
  ExpandedInput expanded = InputExpansion::expand(paths);
  for (std::size_t i = 0; i < expanded.notPlayable.size(); ++i) reportError(PlayerErrors::NotPlayable);
  reportErrors(refusals(expanded));
  std::vector<TrackToAdd>& entries = expanded.entries;
  std::vector<TrackInfo> tracks;
  tracks.reserve(entries.size());
  for (auto& entry : entries) {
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
  ExpandedInput read;
  if (!InputExpansion::readPlaylist(playlistpaths::absolute(path), read)) {
    currentPath_ = path;
    reportError(PlayerErrors::OpenPlaylistFailed);
    return false;
  }
  reportErrors(refusals(read));
  out.clear();
  out.reserve(read.entries.size());
  for (auto& entry : read.entries) {
    // Stored titles stay; an .m3u entry without any is read from its tags.
    readTrackInfo(entry.track, entry.fromPlaylistFile);
    out.push_back(std::move(entry.track));
  }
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
