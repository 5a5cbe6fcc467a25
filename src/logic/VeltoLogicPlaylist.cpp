// SPDX-License-Identifier: GPL-3.0-or-later
// Playlist commands: adding files, playlist files, edits and track information.
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "logic/CueEntries.h"
#include "logic/InputExpansion.h"
#include "logic/TrackIdSequence.h"
#include "logic/TrackToAdd.h"
#include "logic/VeltoLogic.h"

namespace {

std::vector<std::pair<std::uint32_t, std::string>> refusals(const ExpandedInput& in) {
  std::vector<std::pair<std::uint32_t, std::string>> errors;
  for (const auto& path : in.unreadablePlaylists) errors.emplace_back(PlayerErrors::OpenPlaylistFailed, path);
  for (const auto& line : in.refusedLines)
    errors.emplace_back(PlayerErrors::PlaylistEntryRefused, playlistpaths::describe(line));
  for (const auto& folder : in.emptyFolders)
    errors.emplace_back(PlayerErrors::PlaylistEntryRefused, folder + ": the folder holds no file Quelda plays");
  return errors;
}

// "3", "03" or "3/12" -> 3; anything else -> 0.
std::int32_t leadingNumber(const std::string& text) {
  std::int32_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || n > 99999) break;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

thread_local std::uint32_t* VeltoLogic::parseError_ = nullptr;

bool VeltoLogic::readTrackInfo(TrackInfo& track, bool formatOnly) {
  if (engine_ == nullptr) return false;
  audioInfo_t format{};
  audioTagInfo_t tags;
  readingPath_ = &track.path;
  const bool read = engine_->getAudioInfo(track.path, format, tags) == EngineResult::Done;
  readingPath_ = nullptr;
  if (!read) return false;
  // Playlist files never store these, so they come from the file's tags even
  // where the stored title stays.
  track.album = tags.album;
  track.trackNumber = leadingNumber(tags.trackNumber);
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

namespace {

// A FLAC file added by itself (not a playlist's line) may hold a cue sheet.
bool isLooseFlac(const TrackToAdd& e) {
  const std::string& p = e.track.path;
  return !e.fromPlaylistFile && p.size() > 5 && strcasecmp(p.c_str() + p.size() - 5, ".flac") == 0;
}

// Room for `more` entries; growth stays geometric over many playlists.
void makeRoom(std::vector<PlayListEntry>& listed, std::size_t more) {
  const std::size_t wanted = listed.size() + more;
  if (wanted > listed.capacity()) listed.reserve(std::max(wanted, listed.capacity() * 2));
}

}  // namespace

void VeltoLogic::expandCueSheet(TrackToAdd&& entry, std::vector<TrackToAdd>& out, std::vector<std::string>& problems) {
  const cue::AudioProbe probe = audioProbe();
  std::vector<TrackInfo> tracks;
  if (cue::isCueSheetPath(entry.track.path)) {
    tracks = cue::entriesFromCueSheet(entry.track.path, problems, probe);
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

std::string VeltoLogic::getAlbum(const char* path) {
  if (engine_ == nullptr || path == nullptr || *path == '\0') return {};
  audioInfo_t format{};
  audioTagInfo_t tags;
  const std::string file(path);
  readingPath_ = &file;
  const bool read = engine_->getAudioInfo(path, format, tags) == EngineResult::Done;
  readingPath_ = nullptr;
  if (!read) return {};
  return tags.album;
}

bool VeltoLogic::getTags(const char* path, audioTagInfo_t& tags, audioInfo_t* format) {
  if (engine_ == nullptr || path == nullptr || *path == '\0') return false;
  audioInfo_t read{};
  if (engine_->getAudioInfo(path, read, tags) != EngineResult::Done) return false;
  if (format != nullptr) *format = read;
  return true;
}

bool VeltoLogic::readTagsQuietly(const std::string& path, audioTagInfo_t& tags, audioInfo_t& format,
                                 std::uint32_t& error) {
  error = 0;
  // Errors raised on this thread while it reads go to `error`, not to the listener.
  parseError_ = &error;
  const bool read = getTags(path.c_str(), tags, &format);
  parseError_ = nullptr;
  return read;
}

void VeltoLogic::parseEntry(const TrackId& id, const std::string& path, int hint, std::uint64_t firstFrame,
                            std::uint64_t endFrame) {
  TrackInfo read;
  read.path = path;
  // A cue track's length is that of its range, not of the whole file.
  read.firstFrame = firstFrame;
  read.endFrame = endFrame;
  std::uint32_t error = 0;
  bool ok = false;
  {
    parseError_ = &error;
    ok = readTrackInfo(read, false);
    parseError_ = nullptr;
  }
  // A file that cannot be read says nothing more specific than that.
  if (!ok && error == 0) error = PlayerErrors::NotPlayable;
  bool stored = false;
  withList([&](PlayListManager& l) { stored = l.storeParsed(id, hint, ok ? &read : nullptr, error); });
  if (stored) announceParsed();
}

bool VeltoLogic::parseNextEntry() {
  if (engine_ == nullptr) return false;
  TrackId id{};
  std::string path;
  int hint = -1;
  bool probe = false;
  bool read = false;
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  if (!withList([&](PlayListManager& l) {
        if (!l.nextUnparsed(id, path, hint, &probe)) return false;
        read = probe && l.getTrackInfo(hint).value_or(TrackInfo{}).parsed;
        l.frameRange(hint, first, end);
        return true;
      })) {
    return false;
  }
  if (probe && expandEmbeddedSheet(id, path, hint, true)) return true;
  if (!read) parseEntry(id, path, hint, first, end);
  return true;
}

bool VeltoLogic::expandEmbeddedSheet(const TrackId& id, const std::string& path, int hint, bool background) {
  std::vector<std::string> problems;
  std::vector<TrackInfo> tracks;
  {
    // A file that cannot be read is reported by its own read, not here.
    std::uint32_t ignored = 0;
    if (background) parseError_ = &ignored;
    tracks = cue::entriesFromEmbeddedCueSheet(path, problems, audioProbe());
    parseError_ = nullptr;
  }
  std::unique_lock<std::recursive_mutex> control(preparingLock_, std::defer_lock);
  if (background && !tracks.empty() && !control.try_lock()) {
    // The control thread is between an index and the entry it names; the
    // file is looked at again once it is done.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
  }
  std::vector<PlayListEntry> entries;
  entries.reserve(tracks.size());
  for (auto& t : tracks) {
    entries.emplace_back(std::move(t));
    entries.back().keepTags = true;
  }
  bool busy = false;
  const bool replaced = withList([&](PlayListManager& l) {
    const int index = l.findByTrackId(id, hint);
    if (index < 0) return false;
    l.cueProbed(index);
    busy = background && (index == l.getCurrentIndex() || (preparedSuccessor_ && preparedSuccessor_->second == id));
    return !busy && !entries.empty() && l.replaceEntry(index, std::move(entries));
  });
  if (busy) return false;
  std::vector<std::pair<std::uint32_t, std::string>> errors;
  for (auto& p : problems) errors.emplace_back(PlayerErrors::CueTrackRefused, std::move(p));
  reportErrors(errors);
  if (replaced) {
    if (auto l = listener()) l->onPlaylistChanged();
  }
  return replaced;
}

void VeltoLogic::expandSheetNow(int index) {
  TrackId id{};
  std::string path;
  const bool probe = withList([&](PlayListManager& l) {
    if (!l.wantsCueProbe(index)) return false;
    id = l.getTrackInfo(index)->id;
    path = l.getPath(index);
    return true;
  });
  if (probe) expandEmbeddedSheet(id, path, index, false);
}

void VeltoLogic::parseNow(int index) {
  TrackId id{};
  std::string path;
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  const bool unread = withList([&](PlayListManager& l) {
    const auto t = l.getTrackInfo(index);
    if (!t || t->parsed || t->cdTrack >= 0 || t->path.empty()) return false;
    id = t->id;
    path = t->path;
    first = t->firstFrame;
    end = t->endFrame;
    return true;
  });
  if (unread) parseEntry(id, path, index, first, end);
}

// Once more after the last read, so a front end waiting for "every entry
// read" hears it even when it took the last batch before that read ended.
void VeltoLogic::announceParsed() {
  if (!parsedAnnounced_.exchange(true)) {
    if (auto l = listener()) l->onTracksParsed();
  }
}

std::string VeltoLogic::entryName(int index) {
  return withList([&](PlayListManager& l) {
    if (const std::string& path = l.getPath(index); !path.empty()) return path;
    const auto t = l.getTrackInfo(index);
    return t ? t->title : std::string();
  });
}

int VeltoLogic::entryCount() {
  return withList([](PlayListManager& l) { return l.getCount(); });
}

bool VeltoLogic::takeParsedTracks(std::vector<std::pair<int, TrackInfo>>& out) {
  return withList([&](PlayListManager& l) {
    parsedAnnounced_ = false;
    return l.takeParsed(out);
  });
}

bool VeltoLogic::getPlaylist(std::vector<TrackInfo>& out) {
  return withList([&](PlayListManager& l) { return l.getTracks(out); });
}

bool VeltoLogic::getPlaylistRange(int first, int count, std::vector<TrackInfo>& out) {
  return withList([&](PlayListManager& l) { return l.getTracks(first, count, out); });
}

bool VeltoLogic::setPlaylist(std::vector<TrackInfo>& tracks) {
  const bool set = withList([&](PlayListManager& l) { return l.setTracks(tracks); });
  parser_.wake();
  return set;
}

bool VeltoLogic::addFiles(std::vector<TrackInfo>& out, const std::vector<std::string>& paths, int insertAt) {
  return insertFiles(paths, insertAt, &out);
}

bool VeltoLogic::addFilesCounted(const std::vector<std::string>& paths, int insertAt, int& count) {
  count = 0;
  if (!insertFiles(paths, insertAt, nullptr)) return false;
  count = withList([](PlayListManager& l) { return l.getCount(); });
  return true;
}

bool VeltoLogic::appendPlainFiles(const std::vector<std::string>& paths, int& count) {
  count = 0;
  if (!insertFiles(paths, -1, nullptr, true)) return false;
  count = withList([](PlayListManager& l) { return l.getCount(); });
  return true;
}

bool VeltoLogic::insertFiles(const std::vector<std::string>& paths, int insertAt, std::vector<TrackInfo>* out,
                             bool plainFiles) {
  if (engine_ == nullptr) return false;
  // Only files are read here, no playlist state: no lock, so engine events
  // are never held up by a large playlist file or folder. Each entry goes
  // into the list's own compact form as it is read, listed from its name;
  // the files are read in the background.
  std::vector<PlayListEntry> listed;
  std::vector<TrackToAdd> sheetTracks;
  std::vector<std::string> problems;
  TrackIdSequence ids;
  const auto list = [&](TrackToAdd&& entry) {
    // Playlist file and cue sheet entries come with a fresh id already.
    if (!entry.fromPlaylistFile && !entry.described) entry.track.id = ids.next();
    entry.track.keepTags = entry.keepTags();
    // Whether it holds a cue sheet is found out in the background: a folder
    // of FLAC albums is listed without reading each file first.
    const bool probe = isLooseFlac(entry);
    listed.emplace_back(std::move(entry.track));
    listed.back().cueProbe = probe;
  };
  ExpandedInput expanded = InputExpansion::expand(
      paths,
      [&](TrackToAdd&& entry) {
        // Cue sheets become their tracks.
        if (!cue::isCueSheetPath(entry.track.path)) return list(std::move(entry));
        sheetTracks.clear();
        expandCueSheet(std::move(entry), sheetTracks, problems);
        for (auto& t : sheetTracks) list(std::move(t));
      },
      [&listed](std::size_t more) { makeRoom(listed, more); }, plainFiles);
  for (const auto& path : expanded.notPlayable) reportErrors({{PlayerErrors::NotPlayable, path}});
  reportErrors(refusals(expanded));
  std::vector<std::pair<std::uint32_t, std::string>> errors;
  for (auto& p : problems) errors.emplace_back(PlayerErrors::CueTrackRefused, std::move(p));
  reportErrors(errors);
  const bool inserted = withList([&](PlayListManager& l) {
    const bool ok = l.insertEntries(std::move(listed), insertAt);
    if (ok && out != nullptr) l.getTracks(*out);
    return ok;
  });
  if (inserted) {
    engine_->resetPreload();
    parser_.wake();
  }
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
  std::vector<PlayListEntry> listed;
  // Stored titles stay; an entry without any is read from its tags in the background.
  read.take = [&listed](TrackToAdd&& entry) {
    entry.track.keepTags = entry.fromPlaylistFile;
    listed.emplace_back(std::move(entry.track));
  };
  read.expect = [&listed](std::size_t more) { makeRoom(listed, more); };
  if (!InputExpansion::readPlaylist(playlistpaths::absolute(path), read)) {
    reportErrors({{PlayerErrors::OpenPlaylistFailed, path}});
    return false;
  }
  reportErrors(refusals(read));
  const bool loaded = withList([&](PlayListManager& l) {
    if (!l.setEntries(std::move(listed))) return false;
    // Just opened, the list is the file: nothing to save until it is edited.
    l.markSaved();
    l.getTracks(out);
    return true;
  });
  if (loaded) parser_.wake();
  return loaded;
}

bool VeltoLogic::isPlaylistSaved() {
  return withList([](PlayListManager& l) { return !l.isChanged(); });
}

bool VeltoLogic::savePlaylist(const char* path) {
  if (path != nullptr && withList([&](PlayListManager& l) { return l.saveToFile(path); })) return true;
  reportErrors({{PlayerErrors::SavePlaylistFailed, path != nullptr ? path : ""}});
  return false;
}
