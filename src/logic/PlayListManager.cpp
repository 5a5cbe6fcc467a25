// SPDX-License-Identifier: GPL-3.0-or-later
// The playlist's entries and the edits that keep the current entry.
#include "logic/PlayListManager.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "logic/InputExpansion.h"
#include "logic/M3uFile.h"
#include "logic/PlayState.h"
#include "logic/PlaylistFile.h"

namespace {

// Shared empty string that getPath returns by reference for any index outside the list, so the
// returned reference never dangles.
const std::string kEmpty;

// A new entry starts without a recorded failure, whatever the record carried.
PlayListEntry fresh(TrackInfo&& track) {
  track.pendingError = false;
  track.errorCode = 0;
  return PlayListEntry(std::move(track));
}

// Removal only needs to test membership, so duplicate indexes collapse here, and indexes outside
// the list simply never match an entry.
std::unordered_set<int> asSet(const std::vector<int>& indexes) { return {indexes.begin(), indexes.end()}; }

}  // namespace

bool PlayListManager::isChanged() const { return changed_; }
int PlayListManager::getCount() const { return static_cast<int>(items_.size()); }
bool PlayListManager::isEmpty() const { return getCount() < 1; }
bool PlayListManager::isValidIndex(int index) const { return index >= 0 && index < getCount(); }

// Maps the playback position to a display index through order_. It is -1 when nothing is current,
// for example after clear or loadFromFile, where position_ is -1.
int PlayListManager::getCurrentIndex() const {
  if (position_ < 0 || position_ >= static_cast<int>(order_.size())) return -1;
  return order_[static_cast<std::size_t>(position_)];
}

bool PlayListManager::isSkipped(int index) const {
  return isValidIndex(index) && items_[static_cast<std::size_t>(index)].skip;
}

// The error marks are checked too: a stale index must never reach past the list.
bool PlayListManager::hasPendingError(int index) const {
  return isValidIndex(index) && items_[static_cast<std::size_t>(index)].pendingError;
}

void PlayListManager::setPendingError(int index, bool pending) {
  if (isValidIndex(index)) items_[static_cast<std::size_t>(index)].pendingError = pending;
}

std::uint32_t PlayListManager::getErrorCode(int index) const {
  return isValidIndex(index) ? items_[static_cast<std::size_t>(index)].errorCode : 0;
}

void PlayListManager::setErrorCode(int index, std::uint32_t code) {
  if (isValidIndex(index)) items_[static_cast<std::size_t>(index)].errorCode = code;
}

// With no current entry the index is -1, and getPath then hands back the shared empty string.
const std::string& PlayListManager::getCurrentTrackPath() const { return getPath(getCurrentIndex()); }

const std::string& PlayListManager::getPath(int index) const {
  return isValidIndex(index) ? items_[static_cast<std::size_t>(index)].path : kEmpty;
}

std::optional<TrackInfo> PlayListManager::getTrackInfo(int index) const {
  if (!isValidIndex(index)) return std::nullopt;
  return items_[static_cast<std::size_t>(index)].info();
}

// A right hint skips the linear scan. If the entry has moved since, the scan by id still finds it,
// so a stale hint only costs time.
int PlayListManager::findByTrackId(const TrackId& id, int hint) const {
  if (isValidIndex(hint) && items_[static_cast<std::size_t>(hint)].id == id) return hint;
  return findByTrackId(&id);
}

// Linear scan over every entry. The lowest index with an equal id wins, so duplicate ids resolve
// to the first one.
int PlayListManager::findByTrackId(const TrackId* id) const {
  if (id == nullptr) return -1;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].id == *id) return static_cast<int>(i);
  }
  return -1;
}

void PlayListManager::setRepeatMode(int mode) { repeatMode_ = mode; }

bool PlayListManager::isPlaylistFile(const std::string& path) const { return playlistpaths::isPlaylistPath(path); }

// An empty list counts as unchanged. editedAt(0) resets the parse cursor so the background reader
// starts over.
bool PlayListManager::clear() {
  items_.clear();
  order_.clear();
  position_ = -1;
  changed_ = false;
  editedAt(0);
  return true;
}

// The current list is cleared only after readPlaylist succeeds, so a failed read leaves it
// untouched.
bool PlayListManager::loadFromFile(const char* path) {
  if (path == nullptr) return false;
  ExpandedInput read;
  if (!InputExpansion::readPlaylist(path, read)) return false;
  items_.clear();
  items_.reserve(read.entries.size());
  for (auto& e : read.entries) {
    // Entries that came from a playlist file keep the tags it gave them. wantsTags then reports
    // false, and storeParsed leaves their title and artist alone.
    e.track.keepTags = e.fromPlaylistFile;
    items_.emplace_back(fresh(std::move(e.track)));
  }
  read.entries = {};
  editedAt(0);
  // A freshly read list counts as changed; a caller that knows it matches the file calls
  // markSaved.
  changed_ = true;
  identityOrder();
  if (shuffle_) fullShuffle();
  // The order is built, shuffled if shuffle is on, but no entry is current until setCurrent is
  // called.
  position_ = -1;
  return true;
}

bool PlayListManager::saveToFile(const char* path) {
  if (path == nullptr) return false;
  // Each entry becomes a TrackInfo only when the writer asks for it, so no full copy of the list
  // is held while saving.
  const auto at = [this](std::size_t i) { return items_[i].info(); };
  const bool written = playlistpaths::isM3uPath(path) ? M3uFile::write(path, items_.size(), at)
                                                      : PlaylistFile::write(path, items_.size(), at);
  if (!written) return false;
  changed_ = false;
  return true;
}

bool PlayListManager::getTracks(std::vector<TrackInfo>& out) const {
  return getTracks(0, static_cast<int>(items_.size()), out);
}

bool PlayListManager::getTracks(int first, int count, std::vector<TrackInfo>& out) const {
  out.clear();
  const int size = static_cast<int>(items_.size());
  // first == size is accepted and gives an empty result. Example: size 10, first 8, count 5 gives
  // end 10 and two copies.
  if (first < 0 || count < 0 || first > size) return false;
  // Comparing count against size - first clamps without forming first + count, which could exceed
  // int for a very large count.
  const int end = count > size - first ? size : first + count;
  out.reserve(static_cast<std::size_t>(end - first));
  for (int i = first; i < end; ++i) {
    TrackInfo copy = items_[static_cast<std::size_t>(i)].info();
    // Failure marks and CD track numbers stay with the list.
    copy.cdTrack = -1;
    copy.pendingError = false;
    copy.errorCode = 0;
    out.push_back(std::move(copy));
  }
  return true;
}

// Unlike loadFromFile, the new order is always the identity order, even with shuffle on. An empty
// input leaves changed_ as it was.
bool PlayListManager::setTracks(const std::vector<TrackInfo>& tracks) {
  items_.clear();
  items_.reserve(tracks.size());
  for (const auto& t : tracks) items_.emplace_back(fresh(TrackInfo(t)));
  editedAt(0);
  identityOrder();
  position_ = -1;
  if (!tracks.empty()) changed_ = true;
  return true;
}

// The index must also appear in order_. placeOf searches linearly, so this costs O(n).
bool PlayListManager::setCurrent(int index) {
  if (!isValidIndex(index)) return false;
  const int place = placeOf(index);
  if (place < 0) return false;
  position_ = place;
  return true;
}

int PlayListManager::getPlayState() const { return playState_; }
void PlayListManager::setPlayState(int state) { playState_ = state; }

// A playlist file that cannot be read is dropped from the result, and the call still returns true.
// Every other entry keeps its relative place.
bool PlayListManager::inlinePlaylists(std::vector<TrackToAdd>& entries) const {
  std::vector<TrackToAdd> out;
  out.reserve(entries.size());
  for (auto& entry : entries) {
    if (!isPlaylistFile(entry.track.path)) {
      out.push_back(std::move(entry));
      continue;
    }
    ExpandedInput read;
    if (!InputExpansion::readPlaylist(entry.track.path, read)) continue;
    out.reserve(out.size() + read.entries.size() + entries.size());
    for (auto& e : read.entries) {
      e.track.keepTags = e.fromPlaylistFile;
      out.push_back(std::move(e));
    }
  }
  entries = std::move(out);
  return true;
}

// The first scan hands the vector back untouched when it holds no playlist file, which avoids
// rebuilding it.
std::vector<TrackInfo> PlayListManager::expandPlaylists(std::vector<TrackInfo> tracks) const {
  if (std::none_of(tracks.begin(), tracks.end(), [this](const TrackInfo& t) { return isPlaylistFile(t.path); }))
    return tracks;
  std::vector<TrackInfo> out;
  out.reserve(tracks.size());
  for (auto& t : tracks) {
    if (!isPlaylistFile(t.path)) {
      out.push_back(std::move(t));
      continue;
    }
    ExpandedInput read;
    if (!InputExpansion::readPlaylist(t.path, read)) continue;
    for (auto& e : read.entries) {
      e.track.keepTags = e.fromPlaylistFile;
      out.push_back(std::move(e.track));
    }
  }
  return out;
}

// Any negative before appends, through placeNew. Entries are built directly rather than through
// fresh; placeNew clears their failure marks instead.
bool PlayListManager::insertTracks(std::vector<TrackInfo> tracks, int before) {
  if (tracks.empty() || before >= getCount()) return false;
  std::vector<TrackInfo> added = expandPlaylists(std::move(tracks));
  std::vector<PlayListEntry> adding;
  adding.reserve(added.size());
  for (auto& t : added) adding.emplace_back(std::move(t));
  // Releases the expanded TrackInfo records before the entries are spliced in.
  added = {};
  placeNew(before, std::move(adding));
  return true;
}

bool PlayListManager::insertEntries(std::vector<PlayListEntry> entries, int before) {
  if (entries.empty() || before >= getCount()) return false;
  placeNew(before, std::move(entries));
  return true;
}

// Clearing and shrinking first frees the old storage before the new entries move in. The order
// then ends as the identity order even with shuffle on, and nothing is current.
bool PlayListManager::setEntries(std::vector<PlayListEntry> entries) {
  items_.clear();
  items_.shrink_to_fit();
  order_.clear();
  position_ = -1;
  if (!entries.empty()) placeNew(-1, std::move(entries));
  editedAt(0);
  identityOrder();
  position_ = -1;
  return true;
}

void PlayListManager::placeNew(int before, std::vector<PlayListEntry> adding) {
  // A new entry starts without a recorded failure, whatever the record carried.
  for (auto& e : adding) {
    e.pendingError = false;
    e.errorCode = 0;
  }
  // The current entry is captured as a display index before insertion so it can be followed to its
  // shifted index.
  const int current = getCurrentIndex();
  const std::size_t at = before < 0 ? items_.size() : static_cast<std::size_t>(before);
  const std::size_t count = adding.size();
  // Moving the whole vector into an empty list avoids an element-by-element insert.
  if (items_.empty()) {
    items_ = std::move(adding);
  } else {
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(adding.begin()),
                  std::make_move_iterator(adding.end()));
  }
  // Entries before at keep their indexes, so the parse cursor only needs to go back to at.
  editedAt(at);
  int moved = current;
  // Example: with current 5 and three entries inserted at 2, the current entry is now 8. Inserting
  // at 6 leaves it at 5.
  if (current >= 0 && static_cast<std::size_t>(current) >= at) moved += static_cast<int>(count);
  // With shuffle on, rebuildOrder reshuffles the whole order, so the playback sequence is not kept
  // across an insert.
  rebuildOrder(moved);
  changed_ = true;
}

bool PlayListManager::removeTracks(const std::vector<int>& indexes) {
  if (indexes.empty()) return false;
  const auto removed = asSet(indexes);
  // The current entry, or the next one in playback order that stays.
  int current = getCurrentIndex();
  // Each step moves one place forward in order_, and running off the end yields -1. Example: order
  // 3,1,4,2 with current 1 and {1,4} removed makes 2 current. If every later entry is removed too,
  // nothing stays current.
  while (current >= 0 && removed.count(current) != 0) {
    const int place = placeOf(current) + 1;
    current = place > 0 && place < static_cast<int>(order_.size()) ? order_[static_cast<std::size_t>(place)] : -1;
  }
  std::vector<PlayListEntry> kept;
  kept.reserve(items_.size());
  int newCurrent = -1;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (removed.count(static_cast<int>(i)) != 0) continue;
    // The surviving current entry's new display index is its place in kept.
    if (static_cast<int>(i) == current) newCurrent = static_cast<int>(kept.size());
    kept.push_back(std::move(items_[i]));
  }
  items_ = std::move(kept);
  // Removed indexes can lie anywhere, so the parse cursor restarts from the first entry.
  editedAt(0);
  rebuildOrder(newCurrent);
  changed_ = true;
  return true;
}

bool PlayListManager::moveTracks(const std::vector<int>& indexes, int before) {
  if (indexes.empty() || before >= getCount()) return false;
  // Each entry moves once, even when named twice; unknown indexes are ignored.
  std::vector<int> moving;
  std::unordered_set<int> named;
  for (const int i : indexes) {
    if (isValidIndex(i) && named.insert(i).second) moving.push_back(i);
  }
  const int current = getCurrentIndex();
  // Moved entries keep the order they were named in. Example: five entries, moving {3,1} before 2
  // gives 0,3,1,2,4.
  std::vector<int> newOrder;  // old indexes in their new places
  newOrder.reserve(items_.size());
  for (int i = 0; i < getCount(); ++i) {
    // If before is itself one of the moved entries, the block still lands where that entry stood,
    // since the block is inserted before the entry is tested.
    if (i == before) newOrder.insert(newOrder.end(), moving.begin(), moving.end());
    if (named.count(i) == 0) newOrder.push_back(i);
  }
  // A negative before never matches i, so the block is appended here.
  if (before < 0) newOrder.insert(newOrder.end(), moving.begin(), moving.end());

  std::vector<PlayListEntry> next;
  next.reserve(items_.size());
  int newCurrent = -1;
  for (const int old : newOrder) {
    if (old == current) newCurrent = static_cast<int>(next.size());
    next.push_back(std::move(items_[static_cast<std::size_t>(old)]));
  }
  items_ = std::move(next);
  editedAt(0);
  // While playing or paused, shuffle keeps the current entry at place 0 and shuffles the rest
  // behind it, and without shuffle the order is the identity order. Otherwise the order is
  // rebuilt, with a full reshuffle when shuffle is on.
  if (playState_ == PlayState::Playing || playState_ == PlayState::Paused) {
    identityOrder();
    if (shuffle_) shuffleKeepingFirst(newCurrent);
    position_ = newCurrent < 0 ? -1 : placeOf(newCurrent);
  } else {
    rebuildOrder(newCurrent);
  }
  changed_ = true;
  return true;
}

bool PlayListManager::setSkipped(int index, bool skip) {
  if (!isValidIndex(index)) return false;
  items_[static_cast<std::size_t>(index)].skip = skip;
  return true;
}

void PlayListManager::clearSkipped() {
  for (auto& item : items_) item.skip = false;
}

int PlayListManager::getCDTrackNumber(int index) const {
  return isValidIndex(index) ? items_[static_cast<std::size_t>(index)].cdTrack() : -1;
}

// Indexes shifted: the search for unread entries starts again from the first
// one that may have moved.
void PlayListManager::editedAt(std::size_t index) { parseCursor_ = std::min(parseCursor_, index); }

bool PlayListManager::nextUnparsed(TrackId& id, std::string& path, int& hint, bool* cueProbe) {
  for (std::size_t i = parseCursor_; i < items_.size(); ++i) {
    const PlayListEntry& t = items_[i];
    // CD tracks come with their lengths; an entry without a file has nothing to read.
    const bool done = t.cdTrack() >= 0 || t.path.empty() || (t.parsed && !t.cueProbe);
    // The cursor passes only entries with nothing left at all: one read but
    // still to be probed waits for the caller that probes.
    if (done) {
      // Only a run of finished entries at the cursor moves it. A finished entry after an
      // unfinished one is looked at again on later calls.
      if (i == parseCursor_) ++parseCursor_;
      continue;
    }
    // Without cueProbe, an entry already read but awaiting its probe is passed over without moving
    // the cursor, so a probing caller still finds it.
    if (t.parsed && cueProbe == nullptr) continue;
    id = t.id;
    path = t.path;
    // The hint is the display index now; storeParsed later passes it to findByTrackId, which still
    // works if edits have shifted the entry.
    hint = static_cast<int>(i);
    if (cueProbe != nullptr) *cueProbe = t.cueProbe;
    return true;
  }
  return false;
}

// Entries without a cue range report 0 for both values, through PlayListEntry.
bool PlayListManager::frameRange(int index, std::uint64_t& first, std::uint64_t& end) const {
  if (!isValidIndex(index)) return false;
  first = items_[static_cast<std::size_t>(index)].firstFrame();
  end = items_[static_cast<std::size_t>(index)].endFrame();
  return true;
}

void PlayListManager::cueProbed(int index) {
  if (isValidIndex(index)) items_[static_cast<std::size_t>(index)].cueProbe = false;
}

bool PlayListManager::wantsCueProbe(int index) const {
  return isValidIndex(index) && items_[static_cast<std::size_t>(index)].cueProbe;
}

bool PlayListManager::replaceEntry(int index, std::vector<PlayListEntry> entries) {
  if (!isValidIndex(index) || entries.empty()) return false;
  for (auto& e : entries) {
    e.pendingError = false;
    e.errorCode = 0;
  }
  const auto at = static_cast<std::size_t>(index);
  // The number of new entries beyond the one replaced; 0 when a single entry replaces a single
  // entry.
  const auto more = static_cast<std::int32_t>(entries.size() - 1);
  // The first new entry takes the old slot, and the others follow it directly in display order.
  items_[at] = std::move(entries.front());
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at) + 1, std::make_move_iterator(entries.begin() + 1),
                std::make_move_iterator(entries.end()));
  std::vector<std::int32_t> order;
  order.reserve(order_.size() + static_cast<std::size_t>(more));
  std::int32_t position = -1;
  // One pass rebuilds the order: the old index becomes index..index+more in sequence, and larger
  // indexes rise by more. Example: order 2,0,1 with index 0 and two entries gives 3,0,1,2.
  for (std::size_t place = 0; place < order_.size(); ++place) {
    // position points to where the old place starts in the new order, so a replaced current entry
    // hands currency to its first replacement.
    if (static_cast<std::int32_t>(place) == position_) position = static_cast<std::int32_t>(order.size());
    const std::int32_t old = order_[place];
    if (old == index) {
      for (std::int32_t k = 0; k <= more; ++k) order.push_back(index + k);
    } else {
      order.push_back(old > index ? old + more : old);
    }
  }
  order_ = std::move(order);
  position_ = position;
  // With shuffle on, the new entries after the first leave their sequence and are scattered among
  // the entries still to play.
  if (shuffle_ && more > 0) scatterAfterCurrent(index + 1, more);
  // The parse cursor goes back to at so that the new entries get read.
  editedAt(at);
  changed_ = true;
  return true;
}

void PlayListManager::scatterAfterCurrent(std::int32_t first, std::int32_t count) {
  // Entries that arrive in a shuffled list (the tracks a file's cue sheet
  // became) each take a random place among those not yet played.
  const std::int32_t current = position_ >= 0 ? order_[static_cast<std::size_t>(position_)] : -1;
  order_.erase(
      std::remove_if(order_.begin(), order_.end(), [&](std::int32_t i) { return i >= first && i < first + count; }),
      order_.end());
  // The current entry moved up by those taken out before it.
  position_ = current < 0 ? -1 : placeOf(current);
  // Each draw is bounded by the slots from just after the current place through the end, so a new
  // entry can land last but never at or before the current entry. With nothing current, from is 0.
  for (std::int32_t k = 0; k < count; ++k) {
    const auto from = static_cast<std::uint64_t>(position_ + 1);
    const std::uint64_t place = from + random_.below(order_.size() - from + 1);
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(place), first + k);
  }
}

// False for an index outside the list and for entries with keepTags set, such as those whose tags
// came from a playlist file.
bool PlayListManager::wantsTags(int index) const {
  return isValidIndex(index) && !items_[static_cast<std::size_t>(index)].keepTags;
}

bool PlayListManager::storeParsed(const TrackId& id, int hint, const TrackInfo* read, std::uint32_t error) {
  const int index = findByTrackId(id, hint);
  if (index < 0) return false;
  PlayListEntry& t = items_[static_cast<std::size_t>(index)];
  // A second result for an entry already read is ignored but reported as success, so a result is
  // never applied twice.
  if (t.parsed) return true;
  t.parsed = true;
  // A successful read sets length, format, album and track number; title and artist are set only
  // when keepTags is off.
  if (read != nullptr) {
    t.duration = read->duration;
    t.setFormat(read->format);
    t.setAlbum(read->album);
    t.trackNumber = read->trackNumber;
    if (!t.keepTags) t.setTags(read->title, read->artist);
  } else if (!t.pendingError) {
    t.pendingError = true;
    t.errorCode = error;
  }
  // Queued by id with the index as a hint, so takeParsed still finds the entry after later edits
  // move it.
  parsedIds_.emplace_back(id, index);
  return true;
}

bool PlayListManager::takeParsed(std::vector<std::pair<int, TrackInfo>>& out) {
  out.clear();
  out.reserve(parsedIds_.size());
  for (const auto& [id, hint] : parsedIds_) {
    // An entry removed since it was read is not found and drops out of the result.
    const int index = findByTrackId(id, hint);
    if (index >= 0) out.emplace_back(index, items_[static_cast<std::size_t>(index)].info());
  }
  parsedIds_.clear();
  // The nextUnparsed call also advances parseCursor_ past finished entries. Without cueProbe it
  // ignores entries that only await a probe, so those do not stop a true result.
  TrackId id{};
  std::string path;
  int hint = 0;
  return !nextUnparsed(id, path, hint);
}
