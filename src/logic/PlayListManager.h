// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "logic/PlayListEntry.h"
#include "logic/PlayState.h"
#include "logic/ShuffleRandom.h"
#include "logic/TrackToAdd.h"

// The playlist: entries in display order, a playback order (identity or
// shuffled) with the current position in it, the repeat mode, the play state,
// the changed flag and per-entry skip and pending-error marks.
//
// Indexes are display indexes. Repeat modes: 0 none, 1 playlist, 2 title.
// Not thread-safe: the player logic serialises every access.
class PlayListManager {
 public:
  PlayListManager() = default;
  virtual ~PlayListManager() = default;
  PlayListManager(const PlayListManager&) = delete;
  PlayListManager& operator=(const PlayListManager&) = delete;

  virtual bool isChanged() const;
  // The list now matches a file (it was just read from one).
  void markSaved() { changed_ = false; }
  virtual int getCount() const;
  virtual bool isEmpty() const;
  virtual bool isValidIndex(int index) const;
  virtual int getCurrentIndex() const;
  virtual bool isSkipped(int index) const;
  virtual bool hasPendingError(int index) const;
  virtual void setPendingError(int index, bool pending);
  // Next/previous command targets, and the entry that plays on by itself
  // after the given one (or after the current one); -1 when there is none.
  virtual int getPreviousIndex() const;
  virtual int getNextIndex() const;
  virtual int getFollowingIndexAfter(int index) const;
  virtual int getFollowingIndex() const;
  virtual const std::string& getCurrentTrackPath() const;
  virtual const std::string& getPath(int index) const;
  // A copy of the entry; nothing for an index outside the list.
  virtual std::optional<TrackInfo> getTrackInfo(int index) const;
  virtual int findByTrackId(const TrackId* id) const;
  // The same, looking first at `hint`, where the entry was last seen.
  int findByTrackId(const TrackId& id, int hint) const;
  virtual void setRepeatMode(int mode);
  virtual bool isPlaylistFile(const std::string& path) const;
  // Empties the list; order and position go too, so nothing names a removed entry.
  virtual bool clear();
  // The format follows the extension: .m3u and .m3u8, else .ppl.
  virtual bool loadFromFile(const char* path);
  virtual bool saveToFile(const char* path);
  // Copies carry id, path, artist, title, album, track number, duration, format and the skip mark.
  virtual bool getTracks(std::vector<TrackInfo>& out) const;
  // The same for `count` entries from `first` (fewer at the end of the list).
  bool getTracks(int first, int count, std::vector<TrackInfo>& out) const;
  virtual bool setTracks(const std::vector<TrackInfo>& tracks);
  virtual bool setCurrent(int index);
  virtual void setShuffle(bool on);
  virtual int getFirstIndex() const;
  virtual int getPlayState() const;
  virtual void setPlayState(int state);
  // Replaces each playlist file (.ppl, .m3u, .m3u8) by its entries.
  virtual bool inlinePlaylists(std::vector<TrackToAdd>& entries) const;
  // before < 0 appends; before must otherwise name an existing entry.
  virtual bool insertTracks(std::vector<TrackInfo> tracks, int before);
  // The same for entries already expanded (no playlist files among them)
  // and in the list's own form: taken over without a copy.
  bool insertEntries(std::vector<PlayListEntry> entries, int before);
  // Replaces the list as setTracks does, without shuffling.
  bool setEntries(std::vector<PlayListEntry> entries);
  virtual bool removeTracks(const std::vector<int>& indexes);
  virtual bool moveTracks(const std::vector<int>& indexes, int before);
  virtual bool setSkipped(int index, bool skip);
  virtual void clearSkipped();
  virtual int getCDTrackNumber(int index) const;
  virtual std::uint32_t getErrorCode(int index) const;
  virtual void setErrorCode(int index, std::uint32_t code);

  // Reading files in the background: the next entry whose file has not been
  // read (false when there is none), and what was read for it. A failed read
  // leaves the entry marked with `error`, shown once playback passes it.
  // With cueProbe: also an entry still to be looked at for an embedded cue
  // sheet (read or not), and whether that is what it waits for.
  bool nextUnparsed(TrackId& id, std::string& path, int& hint, bool* cueProbe = nullptr);
  // The entry's cue sheet has been looked for.
  void cueProbed(int index);
  bool wantsCueProbe(int index) const;
  // A cue track's frames in its file; both 0 for a whole file.
  bool frameRange(int index, std::uint64_t& first, std::uint64_t& end) const;
  // Replaces one entry by several (a file by its cue sheet's tracks) in its
  // place; the playback order keeps its sequence with the new entries one
  // after another where the old one was, and the current entry stays current.
  bool replaceEntry(int index, std::vector<PlayListEntry> entries);
  bool wantsTags(int index) const;
  bool storeParsed(const TrackId& id, int hint, const TrackInfo* read, std::uint32_t error);
  // Entries read since the last call, with their indexes now; true when every
  // entry has been read.
  bool takeParsed(std::vector<std::pair<int, TrackInfo>>& out);

  int getRepeatMode() const { return repeatMode_; }
  bool getShuffle() const { return shuffle_; }
  const std::vector<std::int32_t>& playOrder() const { return order_; }

 private:
  bool skippedAt(int place) const;
  int placeOf(int index) const;
  int walkForward(int place, bool wrap) const;
  int nextFrom(int place) const;
  void rebuildOrder(int keepIndex);
  void identityOrder();
  void fullShuffle();
  void shuffleKeepingFirst(int index);
  std::vector<TrackInfo> expandPlaylists(std::vector<TrackInfo> tracks) const;
  void editedAt(std::size_t index);
  void placeNew(int before, std::vector<PlayListEntry> adding);

  bool changed_ = false;
  std::vector<PlayListEntry> items_;
  std::vector<std::int32_t> order_;
  std::int32_t position_ = -1;
  bool shuffle_ = false;
  std::int32_t repeatMode_ = 0;
  std::int32_t playState_ = PlayState::None;
  ShuffleRandom random_;
  void scatterAfterCurrent(std::int32_t first, std::int32_t count);
  std::size_t parseCursor_ = 0;  // no unread entry before it
  std::vector<std::pair<TrackId, std::int32_t>> parsedIds_;
};
