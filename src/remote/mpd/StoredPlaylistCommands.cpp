// SPDX-License-Identifier: GPL-3.0-or-later
// Stored playlists: the .m3u8 files of the playlist folder, named by their file names.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "library/Library.h"
#include "logic/M3uFile.h"
#include "remote/mpd/Arguments.h"
#include "remote/mpd/CommandTable.h"
#include "remote/mpd/SongFormat.h"

namespace mpd::commands {

namespace {

constexpr std::string_view kExtension = ".m3u8";

// Unlike SongFormat's helper, this one also writes lines with empty values.
void line(std::string& out, const char* key, const std::string& value) {
  out += key;
  out += ": ";
  for (const char c : value) out.push_back(c == '\n' || c == '\r' ? ' ' : c);
  out.push_back('\n');
}

// A plain file name in the folder: nothing that leaves it, hides, or breaks a line of the protocol.
Result checkName(const std::string& name) {
  // A leading dot rules out "..", "." and hidden files. The 250 limit keeps the name plus ".m3u8"
  // within 255 bytes. The four-character view includes the NUL byte.
  const bool bad = name.empty() || name.front() == '.' || name.size() > 250 ||
                   name.find_first_of(std::string_view("/\n\r\0", 4)) != std::string::npos;
  if (bad) return fail(AckCode::Arg, "Bad playlist name");
  return std::nullopt;
}

Result playlistPath(Context& c, const std::string& name, std::string& path) {
  if (auto r = checkName(name)) return r;
  const std::string& folder = c.service.playlistFolder();
  if (folder.empty()) return fail(AckCode::System, "Stored playlists are disabled: there is no playlist folder");
  // For example, a name of "mix" maps to <folder>/mix.m3u8.
  path = folder + "/" + name + std::string(kExtension);
  return std::nullopt;
}

bool exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symlink still counts as existing and blocks create
  // or rename onto that name.
  return ::lstat(path.c_str(), &st) == 0;
}

// Entries under the music folder are kept relative to it, so the lists survive a move of the whole collection.
std::string entryBase(Context& c) {
  const std::string& music = c.service.music().folder();
  // With no music folder, relative entries are resolved against the playlist folder.
  return music.empty() ? c.service.playlistFolder() : music;
}

// The entries of a stored playlist. For an edit, a file with lines this
// player cannot read is refused: writing it back would lose them.
Result readList(Context& c, const std::string& name, bool forEdit, std::vector<TrackInfo>& entries) {
  std::string path;
  if (auto r = playlistPath(c, name, path)) return r;
  entries.clear();
  if (!exists(path)) {
    // A missing name gives an empty list and no error, so the following writeList creates the
    // file.
    if (forEdit) return std::nullopt;  // an edit of a new name makes the list
    return fail(AckCode::NoExist, "No such playlist");
  }
  std::vector<TrackToAdd> read;
  std::vector<playlistpaths::LineRefusal> refused;
  if (!M3uFile::read(path, read, refused, entryBase(c))) return fail(AckCode::System, "Cannot read " + path);
  // Only the first refused line is named in the error.
  if (forEdit && !refused.empty()) {
    return fail(AckCode::System,
                "Not changed, it has lines that would be lost: " + playlistpaths::describe(refused.front()));
  }
  entries.reserve(read.size());
  for (auto& r : read) entries.push_back(std::move(r.track));
  return std::nullopt;
}

// The entries of a list that must exist, for an edit.
Result readExisting(Context& c, std::vector<TrackInfo>& entries) {
  std::string path;
  // The existence test is needed here because readList with forEdit would quietly return an empty
  // list for a missing name.
  if (auto r = playlistPath(c, c.args[1], path)) return r;
  if (!exists(path)) return fail(AckCode::NoExist, "No such playlist");
  return readList(c, c.args[1], true, entries);
}

Result writeList(Context& c, const std::string& name, const std::vector<TrackInfo>& entries) {
  std::string path;
  if (auto r = playlistPath(c, name, path)) return r;
  std::error_code ec;
  // The folder is created on demand, so the first save works even before the folder exists.
  std::filesystem::create_directories(c.service.playlistFolder(), ec);
  if (ec)
    return fail(AckCode::System, "Cannot make the playlist folder " + c.service.playlistFolder() + ": " + ec.message());
  if (!M3uFile::write(
          path, entries.size(), [&entries](std::size_t i) { return entries[i]; }, entryBase(c)))
    return fail(AckCode::System, "Cannot write " + path);
  // Idle clients are told only after the write succeeds.
  c.service.touch(idle::StoredPlaylist);
  return std::nullopt;
}

Result listEntries(Context& c, bool info) {
  std::vector<TrackInfo> entries;
  if (auto r = readList(c, c.args[1], false, entries)) return r;
  // The library is consulted only for the info variant, and may be absent. Without it, the fields
  // stored in the list are used.
  library::Library* lib = info ? c.service.library() : nullptr;
  for (const TrackInfo& t : entries) {
    if (lib != nullptr) {
      if (const auto song = lib->database().song(t.path)) {
        writeLibrarySong(c.out, c.service.music(), *song, c.client.tagMask);
        continue;
      }
    }
    // This is the fallback when the song is not in the database. The plain listing stops after
    // this file line.
    line(c.out, "file", c.service.music().uriOf(t.path));
    if (!info) continue;
    if (!t.artist.empty()) line(c.out, "Artist", t.artist);
    if (!t.title.empty()) line(c.out, "Title", t.title);
    if (t.duration > 0) {
      line(c.out, "Time", std::to_string(std::lround(t.duration)));
      line(c.out, "duration", seconds(t.duration));
    }
  }
  return std::nullopt;
}

// A position in a list of `size` entries where one may be inserted.
Result insertPosition(const std::string& word, int size, int& at) {
  // The position may equal size, which appends. For 3 entries, 3 is accepted and 4 is refused.
  if (auto r = parseInt(word, at)) return r;
  if (at < 0 || at > size) return fail(AckCode::Arg, "Bad song index");
  return std::nullopt;
}

// What a URI adds to a list: the file, or a library folder's songs (a cue
// sheet's tracks as the sheet, once).
Result entriesOf(Context& c, const std::string& uri, std::vector<TrackInfo>& out) {
  std::string path;
  // Any refusal from resolve is returned to the client unchanged.
  if (auto r = c.service.music().resolve(uri, c.client.trustedLocal, path)) return r;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(AckCode::NoExist, "No such song");
  library::Library* lib = c.service.library();
  if (!S_ISDIR(st.st_mode)) {
    TrackInfo t;
    t.path = path;
    if (lib != nullptr) {
      // A file unknown to the database is added with only its path.
      if (const auto song = lib->database().song(path)) {
        t.title = song->title;
        t.artist = song->artist;
        t.duration = song->duration;
      }
    }
    out.push_back(std::move(t));
    return std::nullopt;
  }
  if (lib == nullptr) return fail(AckCode::NoExist, "No database");
  std::set<std::string> seen;
  // A cue sheet's tracks share one source, so the set keeps a single entry per source.
  for (const auto& s : lib->database().songsUnder(path)) {
    if (!seen.insert(s.source).second) continue;
    TrackInfo t;
    t.path = s.source;
    // Tags are copied only when the song is its own file. A sheet entry keeps just the sheet's
    // path.
    if (s.source == s.file) {
      t.title = s.title;
      t.artist = s.artist;
      t.duration = s.duration;
    }
    out.push_back(std::move(t));
  }
  // A folder holding no songs is reported as missing.
  if (out.empty()) return fail(AckCode::NoExist, "No such directory");
  return std::nullopt;
}

}  // namespace

Result listPlaylists(Context& c) {
  const std::string& folder = c.service.playlistFolder();
  if (folder.empty()) return fail(AckCode::System, "Stored playlists are disabled: there is no playlist folder");
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    // A missing folder lists nothing, with no error.
    if (errno == ENOENT) return std::nullopt;  // made on the first save
    return fail(AckCode::System, "Cannot read " + folder + ": " + std::strerror(errno));
  }
  std::vector<std::pair<std::string, std::int64_t>> found;
  while (const dirent* e = ::readdir(dir)) {
    const std::string file = e->d_name;
    // A file named only ".m3u8" is skipped by the <= test.
    if (file.size() <= kExtension.size() || !file.ends_with(kExtension)) continue;
    const std::string name = file.substr(0, file.size() - kExtension.size());
    struct stat st {};
    // Names that checkName would refuse are skipped, so every listed name can be used in later
    // commands. stat follows links, and only regular files count.
    if (checkName(name) || ::stat((folder + "/" + file).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // The modification time is stored as nanoseconds to suit isoTime.
    found.emplace_back(name, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
  }
  ::closedir(dir);
  // Names in one folder are unique, so this sorts by name in byte order.
  std::sort(found.begin(), found.end());
  for (const auto& [name, mtime] : found) {
    line(c.out, "playlist", name);
    line(c.out, "Last-Modified", isoTime(mtime));
  }
  return std::nullopt;
}

Result listPlaylist(Context& c) { return listEntries(c, false); }
Result listPlaylistInfo(Context& c) { return listEntries(c, true); }

Result load(Context& c) {
  std::vector<TrackInfo> entries;
  if (auto r = readList(c, c.args[1], false, entries)) return r;
  const int size = static_cast<int>(entries.size());
  int start = 0;
  int end = size;
  if (c.args.size() > 2) {
    if (auto r = parseRange(c.args[2], start, end)) return r;
    // An end that is negative or past the list is clamped to its size. For 5 entries, "2:9" loads
    // entries 2 to 4.
    if (end < 0 || end > size) end = size;
    if (start > end) return fail(AckCode::Arg, "Bad song index");
  }
  int insertAt = -1;
  if (c.args.size() > 3) {
    // The position is checked against the queue, not the stored list.
    if (auto r = insertPosition(c.args[3], c.service.queue().size(), insertAt)) return r;
  }
  std::vector<std::string> paths;
  for (int i = start; i < end; ++i) paths.push_back(entries[static_cast<std::size_t>(i)].path);
  // An empty range succeeds without touching the queue.
  if (paths.empty()) return std::nullopt;
  int firstId = 0;
  return addPaths(c, paths, insertAt, firstId);
}

Result save(Context& c) {
  // "create" refuses an existing name. "append" starts from the stored entries. "replace" starts
  // from an empty list and overwrites the file.
  const std::string mode = c.args.size() > 2 ? c.args[2] : "create";
  if (mode != "create" && mode != "append" && mode != "replace") return fail(AckCode::Arg, "Unrecognized save mode");
  std::string path;
  if (auto r = playlistPath(c, c.args[1], path)) return r;
  if (mode == "create" && exists(path)) return fail(AckCode::Exist, "Playlist already exists");
  std::vector<TrackInfo> entries;
  if (mode == "append") {
    // A missing list reads as empty. A list with unreadable lines is refused rather than
    // rewritten.
    if (auto r = readList(c, c.args[1], true, entries)) return r;
  }
  for (const auto& s : c.service.queue().songs()) {
    if (!s.track.path.empty()) entries.push_back(s.track);  // CD tracks have no file to name
  }
  return writeList(c, c.args[1], entries);
}

Result rm(Context& c) {
  std::string path;
  if (auto r = playlistPath(c, c.args[1], path)) return r;
  if (::unlink(path.c_str()) != 0) {
    // A missing file is reported as NoExist. Any other failure from unlink is reported as a system
    // error.
    if (errno == ENOENT) return fail(AckCode::NoExist, "No such playlist");
    return fail(AckCode::System, "Cannot remove " + path + ": " + std::strerror(errno));
  }
  c.service.touch(idle::StoredPlaylist);
  return std::nullopt;
}

Result rename(Context& c) {
  std::string from;
  std::string to;
  if (auto r = playlistPath(c, c.args[1], from)) return r;
  if (auto r = playlistPath(c, c.args[2], to)) return r;
  if (!exists(from)) return fail(AckCode::NoExist, "No such playlist");
  // Commands run one at a time on the control thread: nothing comes between the test and the rename.
  if (exists(to)) return fail(AckCode::Exist, "Playlist already exists");
  if (::rename(from.c_str(), to.c_str()) != 0)
    return fail(AckCode::System, "Cannot rename " + from + ": " + std::strerror(errno));
  c.service.touch(idle::StoredPlaylist);
  return std::nullopt;
}

Result playlistAdd(Context& c) {
  std::vector<TrackInfo> entries;
  // The list is read before the URI is resolved. A missing list is created by the write.
  if (auto r = readList(c, c.args[1], true, entries)) return r;
  // Without a position argument, the new entries go at the end.
  int at = static_cast<int>(entries.size());
  if (c.args.size() > 3) {
    if (auto r = insertPosition(c.args[3], static_cast<int>(entries.size()), at)) return r;
  }
  std::vector<TrackInfo> added;
  if (auto r = entriesOf(c, c.args[2], added)) return r;
  entries.insert(entries.begin() + at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  return writeList(c, c.args[1], entries);
}

Result playlistDelete(Context& c) {
  std::vector<TrackInfo> entries;
  if (auto r = readExisting(c, entries)) return r;
  const int size = static_cast<int>(entries.size());
  int start = 0;
  int end = 0;
  if (auto r = parseRange(c.args[2], start, end)) return r;
  // A negative end from parseRange means through the last entry.
  if (end < 0) end = size;
  // For 5 entries, start 1 and end 3 removes entries 1 and 2. An empty or out-of-range span is
  // refused.
  if (start >= size || end > size || start >= end) return fail(AckCode::Arg, "Bad song index");
  entries.erase(entries.begin() + start, entries.begin() + end);
  return writeList(c, c.args[1], entries);
}

Result playlistMove(Context& c) {
  std::vector<TrackInfo> entries;
  if (auto r = readExisting(c, entries)) return r;
  const int size = static_cast<int>(entries.size());
  int from = 0;
  int to = 0;
  if (auto r = parseInt(c.args[2], from)) return r;
  if (auto r = parseInt(c.args[3], to)) return r;
  // Both indexes must name an existing entry. After the erase, the highest valid `to` is the new
  // end, so insert always stays in range.
  if (from < 0 || from >= size || to < 0 || to >= size) return fail(AckCode::Arg, "Bad song index");
  TrackInfo moved = std::move(entries[static_cast<std::size_t>(from)]);
  entries.erase(entries.begin() + from);
  // For example, with [a,b,c], moving from 0 to 2 gives [b,c] and then [b,c,a].
  entries.insert(entries.begin() + to, std::move(moved));
  return writeList(c, c.args[1], entries);
}

// writeList does not test for existence, so clearing a missing name creates an empty list.
Result playlistClear(Context& c) { return writeList(c, c.args[1], {}); }

}  // namespace mpd::commands
