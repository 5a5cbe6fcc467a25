// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "logic/TrackInfo.h"

namespace mpd {

// The player's playlist as the protocol's queue: each entry gets a song id
// for as long as it lives, and the queue a version that changes with every
// edit, so clients can ask what changed since the version they saw.
class QueueModel {
 public:
  struct Song {
    TrackInfo track;
    int id = 0;
    std::uint32_t changedAt = 0;  // the version in which it arrived, moved or changed
  };

  // Takes the list as the logic now has it; true when anything changed.
  bool update(std::vector<TrackInfo> list);
  // Entries inserted at `position` (the rest of the list as it was): new ids,
  // and the entries after them marked as moved.
  void inserted(int position, std::vector<TrackInfo> tracks);
  // Entries read again in place (index, entry); false when one is not at its
  // index any more, and then nothing is changed.
  bool updated(const std::vector<std::pair<int, TrackInfo>>& tracks);
  std::uint32_t version() const { return version_; }
  const std::vector<Song>& songs() const { return songs_; }
  int size() const { return static_cast<int>(songs_.size()); }
  // -1 when no entry has that id.
  int positionOfId(int id) const;
  int idAt(int position) const;

 private:
  // The TrackId's bytes as two words: a key that needs no allocation.
  struct Key {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const { return k.high ^ (k.low * 0x9E3779B97F4A7C15ULL); }
  };
  static Key key(const TrackId& id) {
    Key k;
    static_assert(sizeof id.bytes == sizeof k.high + sizeof k.low);
    std::memcpy(&k.high, id.bytes, sizeof k.high);
    std::memcpy(&k.low, id.bytes + sizeof k.high, sizeof k.low);
    return k;
  }
  std::vector<Song> songs_;
  std::unordered_map<Key, int, KeyHash> ids_;  // TrackId -> song id
  void indexPositions() const;
  mutable std::unordered_map<int, int> positions_;  // song id -> position; rebuilt when asked after a change
  mutable bool positionsStale_ = false;
  std::uint32_t version_ = 1;
  int nextId_ = 1;
};

}  // namespace mpd
