// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/Scanner.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "library/LibraryDatabase.h"
#include "logic/InputExpansion.h"
#include "logic/PlaylistPaths.h"
#include "platform/cdrom/CueSheet.h"
#include "platform/file/File.h"
#include "plugins/common/art/CoverFile.h"
#include "plugins/common/art/EmbeddedPicture.h"

namespace library {

namespace {

using FileState = LibraryDatabase::FileState;
using Known = std::unordered_map<std::string, FileState>;

struct Entry {
  std::string name;
  std::string path;
  bool isDir = false;
  FileState state;
  std::pair<dev_t, ino_t> id{};
};

// Folds seconds and nanoseconds into one count, for example 2 s and 5 ns give 2000000005.
// changed() compares this value exactly with the stored one, so a change of even one nanosecond
// makes a file read again.
std::int64_t nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Visible entries of a folder, in natural order; links followed.
std::vector<Entry> listFolder(const std::string& folder) {
  std::vector<Entry> out;
  // closedir is attached to the handle, so the folder is closed on every return path.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  // A folder that cannot be opened yields no entries. run then finds none of its known files
  // present and forgets them.
  if (!dir) return out;
  while (const dirent* e = ::readdir(dir.get())) {
    // Skipping names that start with a dot also drops "." and "..".
    if (e->d_name[0] == '.') continue;
    Entry entry;
    entry.name = e->d_name;
    entry.path = folder + "/" + entry.name;
    struct stat st {};
    // stat follows links, so a dangling link fails here and is skipped.
    if (::stat(entry.path.c_str(), &st) != 0) continue;
    entry.isDir = S_ISDIR(st.st_mode);
    // Only folders and regular files are kept; devices, pipes and sockets are dropped.
    if (!entry.isDir && !S_ISREG(st.st_mode)) continue;
    entry.state.size = st.st_size;
    entry.state.mtime = nanoseconds(st.st_mtim);
    entry.id = {st.st_dev, st.st_ino};
    out.push_back(std::move(entry));
  }
  // Natural order here makes run read files, and scan descend into subfolders, in that order.
  std::sort(out.begin(), out.end(),
            [](const Entry& a, const Entry& b) { return InputExpansion::naturalLess(a.name, b.name); });
  return out;
}

// Takes the digits at the start and stops at the first non-digit, so "3/12" gives 3 and "" or "A1"
// give 0. Adding stops once n passes 99999, which caps the result at 999999 and keeps it well
// inside int.
int leadingNumber(const std::string& text) {
  int n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || n > 99999) break;
    n = n * 10 + (c - '0');
  }
  return n;
}

// lowerExtension returns the extension with its dot, so ".flac" becomes "flac". An empty extension
// stays empty.
std::string extensionWord(const std::string& path) {
  std::string e = playlistpaths::lowerExtension(path);
  return e.empty() ? e : e.substr(1);
}

// The index is zero-based and the name one-based, padded to four digits: sheet "/m/a.cue" with
// index 11 gives "/m/a.cue/track0012".
std::string trackName(const std::string& sheet, std::size_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "/track%04zu", index + 1);
  return sheet + name;
}

// scan creates one per folder. It writes through the scan's database and counts into the scan's
// result. run erases this folder's entries from the shared known map as it goes.
class FolderScan {
 public:
  FolderScan(LibraryDatabase& db, const Scanner::Probe& probe, Known& known, ScanResult& result)
      : db_(db), probe_(probe), known_(known), result_(result) {
    // Cue sheets name their files; those are read the same way, their errors left to the sheet's.
    if (probe) {
      // The lambda holds the Probe by reference, so the Probe passed in must outlive this object.
      cueProbe_ = [&probe](const std::string& path, audioInfo_t& format, audioTagInfo_t& tags) {
        std::string ignored;
        return probe(path, format, tags, ignored);
      };
    }
  }

  // Brings one folder's files up to date; false when the database refused a write.
  bool run(const std::string& folder, std::int64_t mtime, bool newFolder, const std::vector<Entry>& entries, bool full,
           const Scanner::ProgressFn& progress, ScanProgress& shown);

 private:
  bool changed(const Entry& e, const std::string& kind) const {
    const auto it = known_.find(e.path);
    // A file counts as changed when it is new, when its size or mtime differs, or when its
    // recorded kind differs. For example, a file stored as "song" that a cue sheet now names as
    // "covered" is changed.
    if (it == known_.end() || it->second.size != e.state.size || it->second.mtime != e.state.mtime) return true;
    // A file kept out stays out until it changes.
    const bool keptOut = it->second.kind == "unreadable" && (kind == "song" || kind == "cue");
    return it->second.kind != kind && !keptOut;
  }
  bool readAudio(const Entry& e);
  bool readCueSheet(const Entry& e);
  bool unreadable(const Entry& e, const std::string& reason);
  // What every song read from `e` carries: where it lies and plays, its format, the folder's cover.
  void fillCommon(Song& song, const Entry& e, const audioInfo_t& format, const std::string& audio);

  LibraryDatabase& db_;
  const Scanner::Probe& probe_;
  cue::AudioProbe cueProbe_;
  Known& known_;
  ScanResult& result_;
  // Set by run and stored as each song's folder.
  std::string folder_;
  // Looked up once per FolderScan, from the audio path of the first song filled in, and reused for
  // every later song.
  std::string cover_;
  bool coverLooked_ = false;
};

void FolderScan::fillCommon(Song& song, const Entry& e, const audioInfo_t& format, const std::string& audio) {
  if (!coverLooked_) {
    cover_ = art::findCoverFile(audio);
    coverLooked_ = true;
  }
  song.folder = folder_;
  song.audio = audio;
  song.source = e.path;
  song.size = e.state.size;
  song.mtime = e.state.mtime;
  song.rate = format.sampleRate;
  song.bits = format.bitsPerSample;
  song.channels = format.channels;
  song.format = extensionWord(audio);
  song.cover = cover_;
}

// The file is stored with its current size and mtime, so changed() keeps it out until one of them
// moves.
bool FolderScan::unreadable(const Entry& e, const std::string& reason) {
  ++result_.unreadable;
  FileState state = e.state;
  state.kind = "unreadable";
  return db_.putFile(e.path, state, reason);
}

bool FolderScan::readAudio(const Entry& e) {
  audioInfo_t format{};
  audioTagInfo_t tags;
  std::string why;
  // With no probe, or when the probe fails, the file is recorded as unreadable; an empty reason
  // gets a default.
  if (!probe_ || !probe_(e.path, format, tags, why)) return unreadable(e, why.empty() ? "no plug-in reads it" : why);
  // The embedded picture is checked once per file and shared by all songs read from it.
  const bool hasArt = !art::readEmbeddedPicture(e.path).empty();
  FileState state = e.state;
  state.kind = "song";
  // A FLAC file carrying a cue sheet is listed as the sheet's tracks.
  std::vector<std::string> problems;
  std::vector<TrackInfo> tracks;
  if (playlistpaths::lowerExtension(e.path) == ".flac")
    tracks = cue::entriesFromEmbeddedCueSheet(e.path, problems, cueProbe_);
  std::vector<Song> songs;
  // With no embedded cue tracks, the file is one song listed under its own path.
  if (tracks.empty()) {
    Song s;
    s.file = e.path;
    s.title = tags.title;
    s.artist = tags.artist;
    s.track = leadingNumber(tags.trackNumber);
    s.duration = format.duration;
    songs.push_back(std::move(s));
  }
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    Song s;
    s.file = trackName(e.path, i);
    s.title = tracks[i].title;
    // A track with no artist of its own takes the file's artist tag.
    s.artist = tracks[i].artist.empty() ? tags.artist : tracks[i].artist;
    s.track = static_cast<int>(i + 1);
    s.firstFrame = tracks[i].firstFrame;
    s.endFrame = tracks[i].endFrame;
    s.duration = tracks[i].duration;
    songs.push_back(std::move(s));
  }
  for (Song& s : songs) {
    fillCommon(s, e, format, e.path);
    s.albumArtist = tags.albumArtist;
    s.album = tags.album;
    s.genre = tags.genre;
    s.composer = tags.composer;
    s.date = tags.date;
    s.disc = leadingNumber(tags.discNumber);
    s.hasArt = hasArt;
    // Returning false here skips putFile; run then rolls back the whole folder's transaction.
    if (!db_.putSong(s)) return false;
  }
  // The "song" record is written only after every song of the file has been stored.
  return db_.putFile(e.path, state);
}

bool FolderScan::readCueSheet(const Entry& e) {
  // The sheet is parsed here for its validity and its sheet-wide fields. entriesFromCueSheet reads
  // the tracks from the path on its own.
  const auto text = platform::readRegularFile(e.path);
  std::string why;
  const std::optional<cdrom::CueSheet> sheet =
      text ? cdrom::readCueSheet(*text, &why) : std::optional<cdrom::CueSheet>();
  if (!sheet) return unreadable(e, text ? "the cue sheet does not parse: " + why : "cannot be read");
  std::vector<std::string> problems;
  const std::vector<TrackInfo> tracks = cue::entriesFromCueSheet(e.path, problems, cueProbe_);
  // The first problem reported becomes the reason the sheet is kept out.
  if (tracks.empty()) return unreadable(e, problems.empty() ? "the cue sheet plays nothing" : problems.front());
  // Tags and the embedded-picture flag of each audio file the sheet names. A sheet with one file
  // for all its tracks probes that file once.
  std::map<std::string, std::pair<audioTagInfo_t, bool>> fileTags;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const TrackInfo& t = tracks[i];
    auto it = fileTags.find(t.path);
    if (it == fileTags.end()) {
      audioInfo_t ignored{};
      audioTagInfo_t tags;
      // Without a probe, the tags stay default and only the sheet's fields fill the song.
      if (cueProbe_) cueProbe_(t.path, ignored, tags);
      it = fileTags.emplace(t.path, std::make_pair(tags, !art::readEmbeddedPicture(t.path).empty())).first;
    }
    const audioTagInfo_t& tags = it->second.first;
    Song s;
    fillCommon(s, e, t.format, t.path);
    s.file = trackName(e.path, i);
    s.firstFrame = t.firstFrame;
    s.endFrame = t.endFrame;
    s.duration = t.duration;
    s.title = t.title;
    // The sheet's own fields win over the audio file's tags and are converted from locale text to
    // UTF-8. The album artist is always the sheet's performer, even when that is empty.
    s.artist = t.artist.empty() ? playlistpaths::localeTextAsUtf8(sheet->performer) : t.artist;
    s.albumArtist = playlistpaths::localeTextAsUtf8(sheet->performer);
    s.album = sheet->title.empty() ? tags.album : playlistpaths::localeTextAsUtf8(sheet->title);
    s.genre = sheet->genre.empty() ? tags.genre : playlistpaths::localeTextAsUtf8(sheet->genre);
    s.date = sheet->date.empty() ? tags.date : playlistpaths::localeTextAsUtf8(sheet->date);
    s.composer = tags.composer;
    s.track = static_cast<int>(i + 1);
    s.disc = leadingNumber(tags.discNumber);
    s.hasArt = it->second.second;
    if (!db_.putSong(s)) return false;
  }
  FileState state = e.state;
  state.kind = "cue";
  return db_.putFile(e.path, state);
}

bool FolderScan::run(const std::string& folder, std::int64_t mtime, bool newFolder, const std::vector<Entry>& entries,
                     bool full, const Scanner::ProgressFn& progress, ScanProgress& shown) {
  folder_ = folder;
  // What the cue sheets here play is listed as their tracks only.
  std::set<std::string> covered;
  bool cueChanged = false;
  // Audio files named by a cue sheet in this folder get kind "covered" and are not read as songs.
  for (const Entry& e : entries) {
    if (e.isDir || !playlistpaths::isCuePath(e.name)) continue;
    for (const std::string& named : InputExpansion::cueSheetFiles(e.path)) covered.insert(named);
  }
  const auto kindOf = [&](const Entry& e) -> std::string {
    if (playlistpaths::isCuePath(e.name)) return "cue";
    if (playlistpaths::isPlaylistPath(e.name)) return "playlist";
    if (playlistpaths::isAudioPath(e.name)) return covered.count(e.path) != 0 ? "covered" : "song";
    return {};
  };
  // When any cue sheet or covered file changed, every one of them in the folder is read again,
  // because a sheet's tracks depend on the files it names.
  for (const Entry& e : entries) {
    const std::string kind = kindOf(e);
    if ((kind == "cue" || kind == "covered") && changed(e, kind)) cueChanged = true;
  }
  bool began = false;
  // The transaction begins on the first write only, so a folder with nothing to change opens none.
  const auto write = [&]() {
    if (!began) began = db_.begin();
    return began;
  };
  // The folder is recorded when it is new to the database or its mtime moved.
  if (newFolder && (!write() || !db_.putFolder(folder, mtime))) return false;
  std::set<std::string> present;
  for (const Entry& e : entries) {
    if (e.isDir) continue;
    const std::string kind = kindOf(e);
    // Files of no listed kind are ignored and never counted as present.
    if (kind.empty()) continue;
    present.insert(e.path);
    ++shown.filesSeen;
    ++result_.filesSeen;
    bool again = full || changed(e, kind);
    if ((kind == "cue" || kind == "covered") && cueChanged) again = true;
    if (!again) continue;
    // The file's earlier records are dropped before reading, so songs from a previous read cannot
    // linger.
    if (!write() || !db_.forgetFile(e.path)) return false;
    ++result_.filesRead;
    ++shown.filesRead;
    result_.changed = true;
    bool ok = true;
    if (kind == "song") {
      ok = readAudio(e);
    } else if (kind == "cue") {
      ok = readCueSheet(e);
    } else {
      // Playlists and covered files are recorded by size, mtime and kind only.
      FileState state = e.state;
      state.kind = kind;
      ok = db_.putFile(e.path, state);
    }
    if (!ok) {
      db_.rollback();
      return false;
    }
    // shown is shared across the whole scan, so progress fires every 64 files seen in total, not
    // per folder.
    if (progress && shown.filesSeen % 64 == 0) progress(shown);
  }
  // Files of this folder the last scan saw and that are gone now.
  for (auto it = known_.begin(); it != known_.end();) {
    const std::string& path = it->first;
    // Matches files directly in this folder: with folder "/m/a", "/m/a/x.mp3" matches, while
    // "/m/a/b/x.mp3" and "/m/ab/x.mp3" do not.
    const bool here = path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                      path[folder.size()] == '/' && path.find('/', folder.size() + 1) == std::string::npos;
    if (here && present.count(path) == 0) {
      if (!write() || !db_.forgetFile(path)) return false;
      ++result_.removed;
      result_.changed = true;
    }
    // This folder's entries are erased whether present or gone. What stays in known after the walk
    // belongs to folders not walked.
    it = here ? known_.erase(it) : std::next(it);
  }
  // Commits only if a transaction was begun.
  return !began || db_.commit();
}

}  // namespace

Scanner::Scanner(std::string databasePath, Probe probe)
    : databasePath_(std::move(databasePath)), probe_(std::move(probe)) {}

Scanner::~Scanner() {
  // Cancel first so the thread stops at its next folder, then join it before the members go away.
  cancel();
  wait();
}

bool Scanner::start(std::vector<std::string> roots, bool full, ProgressFn progress, DoneFn done) {
  // The mutex keeps start and wait from touching thread_ at the same time.
  std::lock_guard<std::mutex> guard(lock_);
  if (running_.load()) return false;
  // A previous scan that has finished is joined before thread_ is assigned again.
  if (thread_.joinable()) thread_.join();
  cancel_ = false;
  running_ = true;
  // The thread opens its own connection to the database and owns the moved-in roots and callbacks.
  thread_ = std::thread([this, roots = std::move(roots), full, progress = std::move(progress), done = std::move(done)] {
    ScanResult result;
    LibraryDatabase db;
    std::string message;
    if (!db.open(databasePath_, message)) {
      result.error = message;
    } else {
      result = scan(db, roots, full, probe_, cancel_, progress);
    }
    running_ = false;
    if (done) done(result);
  });
  return true;
}

void Scanner::cancel() { cancel_ = true; }

void Scanner::wait() {
  std::lock_guard<std::mutex> guard(lock_);
  if (thread_.joinable()) thread_.join();
}

ScanResult Scanner::scan(LibraryDatabase& db, const std::vector<std::string>& roots, bool full, const Probe& probe,
                         const std::atomic<bool>& cancel, const ProgressFn& progress) {
  ScanResult result;
  result.ok = true;
  ScanProgress shown;
  for (const std::string& given : roots) {
    // Resolving links and relative parts gives canonical roots, so the prefix tests against stored
    // paths match.
    char* real = ::realpath(given.c_str(), nullptr);
    if (real == nullptr) {
      // A folder that is not there (an unmounted disk) keeps what it had.
      continue;
    }
    const std::string root = real;
    // realpath with a null buffer allocates the result, so it is freed here.
    std::free(real);
    Known known;
    for (auto& [path, state] : db.filesUnder(root)) known.emplace(std::move(path), std::move(state));
    std::unordered_map<std::string, std::int64_t> knownFolders;
    for (auto& [path, mtime] : db.foldersUnder(root)) knownFolders.emplace(std::move(path), mtime);
    std::vector<std::string> folders;
    // Device and inode pairs already walked stop loops through linked folders and second walks of
    // the same folder.
    std::set<std::pair<dev_t, ino_t>> visited;
    std::vector<std::string> pending{root};
    while (!pending.empty()) {
      // Cancelling is checked once per folder. Folders already committed stay written, and the
      // cleanup of gone files and the updated time are skipped.
      if (cancel.load()) {
        result.cancelled = true;
        return result;
      }
      const std::string folder = pending.back();
      pending.pop_back();
      struct stat st {};
      // Folders that vanished since being listed, or were already walked, are skipped.
      if (::stat(folder.c_str(), &st) != 0 || !visited.insert({st.st_dev, st.st_ino}).second) continue;
      folders.push_back(folder);
      const std::vector<Entry> entries = listFolder(folder);
      shown.folder = folder;
      FolderScan one(db, probe, known, result);
      const std::int64_t mtime = nanoseconds(st.st_mtim);
      const auto seen = knownFolders.find(folder);
      // A folder is new when it has no record or its mtime differs from the stored one.
      const bool newFolder = seen == knownFolders.end() || seen->second != mtime;
      if (!one.run(folder, mtime, newFolder, entries, full, progress, shown)) {
        db.rollback();
        result.ok = false;
        result.error = "the library database refused a write";
        return result;
      }
      // Depth first, in natural order.
      for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        // Subfolders are pushed last to first, so the stack pops the naturally first one next.
        if (it->isDir) pending.push_back(it->path);
      }
    }
    // What is left of the known files lies in folders that are gone.
    const std::set<std::string> walked(folders.begin(), folders.end());
    // True when any recorded folder was not walked this time.
    const bool foldersGone = std::any_of(knownFolders.begin(), knownFolders.end(),
                                         [&](const auto& f) { return walked.count(f.first) == 0; });
    // Leftover files and stale folder records are removed in one transaction.
    if (!known.empty() || foldersGone) {
      if (!db.begin()) {
        result.ok = false;
        result.error = "the library database refused a write";
        return result;
      }
      for (const auto& [path, state] : known) {
        db.forgetFile(path);
        ++result.removed;
        result.changed = true;
      }
      // Folder records under root that this walk did not reach are dropped.
      db.keepFolders(root, folders);
      if (!db.commit()) {
        db.rollback();
        result.ok = false;
        result.error = "the library database refused a write";
        return result;
      }
    }
  }
  // The updated time is written only when something changed, in a transaction of its own.
  if (result.changed && db.begin()) {
    db.setUpdated(static_cast<std::int64_t>(std::time(nullptr)));
    db.commit();
  }
  // A final call reports the totals of the whole scan.
  if (progress) progress(shown);
  return result;
}

}  // namespace library
