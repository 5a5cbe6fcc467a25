// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/mpd/QueueModel.h"

namespace mpd {

namespace {

bool sameEntry(const TrackInfo& a, const TrackInfo& b) {
  // Every listed field must match, so an edited tag on the same file counts as a different entry.
  return a.id == b.id && a.path == b.path && a.title == b.title && a.artist == b.artist && a.album == b.album &&
         a.duration == b.duration && a.trackNumber == b.trackNumber;
}

}  // namespace

bool QueueModel::update(std::vector<TrackInfo> list) {
  bool same = list.size() == songs_.size();
  // A list equal entry by entry to the current one changes nothing, not even the version.
  for (std::size_t i = 0; same && i < list.size(); ++i) same = sameEntry(list[i], songs_[i].track);
  if (same) return false;
  ++version_;
  std::vector<Song> songs;
  songs.reserve(list.size());
  std::unordered_map<Key, int, KeyHash> ids;
  ids.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    Song s;
    const Key k = key(list[i].id);
    const auto known = ids_.find(k);
    // An entry whose TrackId was already in the queue keeps its song id wherever it now sits; a
    // new one takes the next id.
    s.id = known != ids_.end() ? known->second : nextId_++;
    // The old changedAt survives only if the same song is at the same index with the same data.
    // Moving an entry by one place gives it the new version.
    const bool unchanged = i < songs_.size() && songs_[i].id == s.id && sameEntry(songs_[i].track, list[i]);
    s.changedAt = unchanged ? songs_[i].changedAt : version_;
    s.track = std::move(list[i]);
    ids.emplace(k, s.id);
    songs.push_back(std::move(s));
  }
  songs_ = std::move(songs);
  // The id map is rebuilt from the new list alone, so TrackIds that left the queue are forgotten.
  ids_ = std::move(ids);
  // Positions are rebuilt on the next lookup rather than here, so several edits in a row cost one
  // rebuild.
  positionsStale_ = true;
  return true;
}

void QueueModel::inserted(int position, std::vector<TrackInfo> tracks) {
  if (tracks.empty()) return;
  ++version_;
  // A negative or too-large position appends, as -1 does for the callers.
  position = position < 0 || position > size() ? size() : position;
  std::vector<Song> added;
  added.reserve(tracks.size());
  ids_.reserve(ids_.size() + tracks.size());
  for (TrackInfo& t : tracks) {
    Song s;
    s.id = nextId_++;
    s.changedAt = version_;
    ids_[key(t.id)] = s.id;
    s.track = std::move(t);
    added.push_back(std::move(s));
  }
  songs_.insert(songs_.begin() + position, std::make_move_iterator(added.begin()),
                std::make_move_iterator(added.end()));
  // Every entry after the inserted ones has a new position, so each gets the new version and shows
  // up in change lists.
  for (std::size_t i = static_cast<std::size_t>(position) + added.size(); i < songs_.size(); ++i)
    songs_[i].changedAt = version_;
  positionsStale_ = true;
}

bool QueueModel::updated(const std::vector<std::pair<int, TrackInfo>>& tracks) {
  for (const auto& [index, track] : tracks) {
    // All indexes are checked before anything is written, so a mismatch leaves the queue as it
    // was.
    if (index < 0 || index >= size() || !(songs_[static_cast<std::size_t>(index)].track.id == track.id)) return false;
  }
  bool changed = false;
  for (const auto& [index, track] : tracks) {
    Song& song = songs_[static_cast<std::size_t>(index)];
    if (sameEntry(song.track, track)) continue;
    // The version goes up once per call, however many entries changed, and not at all if none did.
    if (!changed) ++version_;
    changed = true;
    song.track = track;
    song.changedAt = version_;
  }
  return true;
}

void QueueModel::indexPositions() const {
  if (!positionsStale_) return;
  positionsStale_ = false;
  positions_.clear();
  // Song ids are unique within the queue, so each one maps to exactly one index.
  for (std::size_t i = 0; i < songs_.size(); ++i) positions_[songs_[i].id] = static_cast<int>(i);
}

int QueueModel::positionOfId(int id) const {
  indexPositions();
  const auto it = positions_.find(id);
  return it == positions_.end() ? -1 : it->second;
}

int QueueModel::idAt(int position) const {
  return position >= 0 && position < size() ? songs_[static_cast<std::size_t>(position)].id : -1;
}

}  // namespace mpd
