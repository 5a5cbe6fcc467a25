// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/Song.h"
#include "library/Sqlite.h"

struct sqlite3;

namespace library {

// "$XDG_DATA_HOME/Orvane Corporation/Quelda/library.db" (~/.local/share/... by default).
std::string defaultDatabasePath();
// The stored playlists beside it: "$XDG_DATA_HOME/Orvane Corporation/Quelda/playlists".
std::string defaultPlaylistFolder();

// One connection to the library database. Any number of programs may open
// it: WAL lets them read while one of them writes, and a writer waits
// (busy timeout) for the one before it. Every write is a transaction.
class LibraryDatabase {
 public:
  static constexpr int kSchemaVersion = 1;

  LibraryDatabase() = default;
  ~LibraryDatabase();
  LibraryDatabase(const LibraryDatabase&) = delete;
  LibraryDatabase& operator=(const LibraryDatabase&) = delete;

  // Opens (creating) the database. One that cannot be read, fails its
  // check or comes from a newer version is moved aside as
  // "<path>.broken-<UTC time>" and a new one made; `message` then says so.
  // False only when no database can be had at all (message says why).
  bool open(const std::string& path, std::string& message);
  void close();
  bool isOpen() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }
  sqlite3* handle() const { return db_; }

  // --- writes (the scanner); each runs inside begin()/commit() ---
  bool begin();  // takes the write lock, waiting for another writer
  bool commit();
  void rollback();

  // A scanned file as the database last saw it.
  struct FileState {
    std::int64_t size = 0;
    std::int64_t mtime = 0;  // nanoseconds
    std::string kind;        // see putFile
  };
  // Every file under `folder` (recursively) the last scan saw, by path.
  std::vector<std::pair<std::string, FileState>> filesUnder(const std::string& folder);
  // Forgets a scanned file and what came of it (songs, playlist, unreadable record).
  bool forgetFile(const std::string& path);
  // Records a scanned file. kind: "song", "cue", "covered" (a cue sheet
  // plays it), "playlist", "unreadable" (reason says why).
  bool putFile(const std::string& path, const FileState& state, const std::string& reason = {});
  bool putSong(const Song& song);
  bool putFolder(const std::string& path, std::int64_t mtime);
  // Every folder at or under `root` with its mtime.
  std::vector<std::pair<std::string, std::int64_t>> foldersUnder(const std::string& root);
  // Drops folders under `root` that are not in `present`.
  bool keepFolders(const std::string& root, const std::vector<std::string>& present);
  bool setUpdated(std::int64_t unixTime);

  // --- reads ---
  struct Stats {
    std::int64_t songs = 0;
    std::int64_t artists = 0;
    std::int64_t albums = 0;
    double playtime = 0;  // seconds, all songs
    std::int64_t updated = 0;
  };
  Stats stats();
  // Folders directly inside `folder`, with their mtime.
  std::vector<std::pair<std::string, std::int64_t>> subfolders(const std::string& folder);
  std::vector<Song> songsIn(const std::string& folder);
  std::vector<Song> songsUnder(const std::string& folder);
  std::optional<Song> song(const std::string& file);
  std::vector<std::string> playlistsIn(const std::string& folder);
  // Files kept out, with why.
  std::vector<std::pair<std::string, std::string>> unreadable();
  // Songs matching a filter, in folder then file order.
  std::vector<Song> find(const Filter& filter);
  // Distinct values of `tag` (under the groups, outermost first) among the
  // songs matching filter, ordered by the groups then the value. Each row
  // holds the group values then the tag's. Unknown tag names give false.
  bool list(const std::string& tag, const std::vector<std::string>& groups, const Filter* filter,
            std::vector<std::vector<std::string>>& rows);
  // Number and total length of the songs matching filter.
  bool count(const Filter* filter, std::int64_t& songs, double& seconds);

  // The column a tag name (any case: "Artist", "albumartist", "Track") is kept in.
  static bool isTag(const std::string& name);

 private:
  bool openOnce(const std::string& path, std::string& problem, bool& damaged);
  bool createOrMigrate(std::string& problem, bool& damaged);
  std::vector<Song> songsWhere(const std::string& where, const std::vector<std::string>& params);
  // The scanner's statements, prepared once per connection.
  Statement& prepared(const char* sql);

  sqlite3* db_ = nullptr;
  std::string path_;
  std::unordered_map<const char*, std::unique_ptr<Statement>> prepared_;
};

}  // namespace library
