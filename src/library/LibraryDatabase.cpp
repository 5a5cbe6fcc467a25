// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/LibraryDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

#include "library/Sqlite.h"

namespace library {

namespace {

// A statement blocked by another connection's lock retries for up to ten seconds before failing
// with SQLITE_BUSY, which openOnce reports as the database being in use.
constexpr int kBusyMilliseconds = 10000;

constexpr const char* kSchema = R"(
CREATE TABLE folders(path TEXT PRIMARY KEY, parent TEXT NOT NULL, mtime INTEGER NOT NULL);
CREATE INDEX folders_parent ON folders(parent);
CREATE TABLE files(path TEXT PRIMARY KEY, folder TEXT NOT NULL, size INTEGER NOT NULL, mtime INTEGER NOT NULL,
                   kind TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '');
CREATE INDEX files_folder ON files(folder);
CREATE TABLE songs(file TEXT PRIMARY KEY, folder TEXT NOT NULL, audio TEXT NOT NULL, source TEXT NOT NULL,
                   first_frame INTEGER NOT NULL, end_frame INTEGER NOT NULL, size INTEGER NOT NULL,
                   mtime INTEGER NOT NULL, title TEXT NOT NULL, artist TEXT NOT NULL, albumartist TEXT NOT NULL,
                   album TEXT NOT NULL, genre TEXT NOT NULL, composer TEXT NOT NULL, date TEXT NOT NULL,
                   track INTEGER NOT NULL, disc INTEGER NOT NULL, duration REAL NOT NULL, rate INTEGER NOT NULL,
                   bits INTEGER NOT NULL, channels INTEGER NOT NULL, format TEXT NOT NULL,
                   has_art INTEGER NOT NULL, cover TEXT NOT NULL);
CREATE INDEX songs_folder ON songs(folder);
CREATE INDEX songs_source ON songs(source);
CREATE INDEX songs_album ON songs(albumartist, album);
CREATE TABLE info(key TEXT PRIMARY KEY, value TEXT NOT NULL);
)";

// This order binds readSong, which reads by position, to putSong, which binds ?1 to ?24 in the
// same order; a column added must go into the schema, this list and both functions at the same
// position.
constexpr const char* kSongColumns =
    "file, folder, audio, source, first_frame, end_frame, size, mtime, title, artist, albumartist, album, genre, "
    "composer, date, track, disc, duration, rate, bits, channels, format, has_art, cover";

// Reads by a running column index, so the statement must select exactly the kSongColumns list
// first. Frame numbers come back from signed 64-bit storage and are cast to unsigned again.
Song readSong(const Statement& s) {
  Song song;
  int c = 0;
  song.file = s.text(c++);
  song.folder = s.text(c++);
  song.audio = s.text(c++);
  song.source = s.text(c++);
  song.firstFrame = static_cast<std::uint64_t>(s.integer(c++));
  song.endFrame = static_cast<std::uint64_t>(s.integer(c++));
  song.size = s.integer(c++);
  song.mtime = s.integer(c++);
  song.title = s.text(c++);
  song.artist = s.text(c++);
  song.albumArtist = s.text(c++);
  song.album = s.text(c++);
  song.genre = s.text(c++);
  song.composer = s.text(c++);
  song.date = s.text(c++);
  song.track = static_cast<int>(s.integer(c++));
  song.disc = static_cast<int>(s.integer(c++));
  song.duration = s.real(c++);
  song.rate = static_cast<std::uint32_t>(s.integer(c++));
  song.bits = static_cast<int>(s.integer(c++));
  song.channels = static_cast<int>(s.integer(c++));
  song.format = s.text(c++);
  song.hasArt = s.integer(c++) != 0;
  song.cover = s.text(c++);
  return song;
}

// Changes case byte by byte; used so tag names match in any case, for example "AlbumArtist"
// becomes "albumartist".
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The SQL expression a tag is read from; only these names ever reach SQL text.
const char* tagColumn(const std::string& tag) {
  // Numbers are cast to text so that every filter compares text with its bound string value: tag
  // "Track" maps to CAST(track AS TEXT), so track 3 matches the value "3".
  static const std::pair<const char*, const char*> kColumns[] = {
      {"artist", "artist"},
      {"albumartist", "albumartist"},
      {"album", "album"},
      {"title", "title"},
      {"track", "CAST(track AS TEXT)"},
      {"disc", "CAST(disc AS TEXT)"},
      {"genre", "genre"},
      {"date", "date"},
      {"composer", "composer"},
      {"file", "file"},
      {"format", "format"},
  };
  const std::string key = lower(tag);
  for (const auto& [name, column] : kColumns) {
    if (key == name) return column;
  }
  return nullptr;
}

// For "list": a missing number lists as nothing, not as 0.
std::string listColumn(const std::string& tag) {
  const std::string key = lower(tag);
  // A track or disc of 0 lists as '' rather than "0"; an unknown tag gives "", which list() takes
  // as failure.
  if (key == "track" || key == "disc") return "CASE WHEN " + key + " > 0 THEN CAST(" + key + " AS TEXT) ELSE '' END";
  const char* column = tagColumn(tag);
  return column != nullptr ? column : "";
}

// An SQL function registered on each connection by openOnce; NULL input gives NULL, and
// SQLITE_TRANSIENT makes SQLite copy the folded text before the local string is destroyed.
void qfold(sqlite3_context* context, int, sqlite3_value** values) {
  const auto* text = sqlite3_value_text(values[0]);
  if (text == nullptr) {
    sqlite3_result_null(context);
    return;
  }
  const std::string folded = foldText(reinterpret_cast<const char*>(text));
  sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

bool matchSql(const Filter& f, const char* column, std::string& sql, std::vector<std::string>& params) {
  // With foldCase both sides are folded alike: the column through qfold inside SQL, the value
  // through foldText here, before binding.
  const std::string operand = f.foldCase ? std::string("qfold(") + column + ")" : std::string(column);
  params.push_back(f.foldCase ? foldText(f.value) : f.value);
  // instr is used instead of LIKE, so % and _ in the value match literally. instr gives the
  // 1-based position of the first occurrence, so StartsWith tests for 1: "Beat" in "Beatles" gives
  // 1.
  switch (f.op) {
    case Filter::Op::Equal: sql += operand + " = ?"; break;
    case Filter::Op::NotEqual: sql += operand + " != ?"; break;
    case Filter::Op::Contains: sql += "instr(" + operand + ", ?) > 0"; break;
    case Filter::Op::StartsWith: sql += "instr(" + operand + ", ?) = 1"; break;
  }
  return true;
}

// The filter as an SQL condition over songs; values go to params, bound in order.
bool filterSql(const Filter& f, std::string& sql, std::vector<std::string>& params) {
  switch (f.kind) {
    case Filter::Kind::Match: {
      // For NotEqual the columns are joined with AND, so a song passes only if no column equals
      // the value; the other operators join with OR. Each column pushes its own parameter, eight
      // in all.
      if (lower(f.tag) == "any") {
        static const char* kAny[] = {"artist", "albumartist", "album", "title", "genre", "composer", "date", "file"};
        sql += "(";
        for (const char* column : kAny) {
          // Pointer comparison with the first entry: no separator before the first column.
          if (column != kAny[0]) sql += f.op == Filter::Op::NotEqual ? " AND " : " OR ";
          matchSql(f, column, sql, params);
        }
        sql += ")";
        return true;
      }
      // An unknown tag makes the whole filter fail, not just this part.
      const char* column = tagColumn(f.tag);
      return column != nullptr && matchSql(f, column, sql, params);
    }
    case Filter::Kind::Base:
      // The folder itself or any below it: names from "F/" up to "F0" ('0' follows '/').
      sql += "(folder = ? OR (folder >= ? AND folder < ?))";
      // For "Music/Rock" this matches the folder itself and "Music/Rock/Live", but not
      // "Music/Rockabilly", since 'a' sorts after '0'; this relies on the columns' default binary
      // ordering.
      params.push_back(f.value);
      params.push_back(f.value + "/");
      params.push_back(f.value + "0");
      return true;
    case Filter::Kind::Not:
      // A Not needs exactly one child; any other count fails the filter.
      if (f.children.size() != 1) return false;
      sql += "NOT (";
      if (!filterSql(f.children[0], sql, params)) return false;
      sql += ")";
      return true;
    case Filter::Kind::And:
      // An empty And is "1", true for every song.
      if (f.children.empty()) {
        sql += "1";
        return true;
      }
      sql += "(";
      for (std::size_t i = 0; i < f.children.size(); ++i) {
        if (i > 0) sql += " AND ";
        if (!filterSql(f.children[i], sql, params)) return false;
      }
      sql += ")";
      return true;
  }
  return false;
}

// SQLite parameters count from 1, so params[0] binds to ?1; filterSql pushes values in the order
// it writes their placeholders, which keeps the two aligned.
void bindAll(Statement& s, const std::vector<std::string>& params) {
  for (std::size_t i = 0; i < params.size(); ++i) s.bind(static_cast<int>(i + 1), std::string_view(params[i]));
}

// Year, month, day, 'T', hour, minute, second and 'Z' in UTC: 16 characters in a 32-byte buffer,
// used to name a database file moved aside.
std::string utcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return text;
}

// "/a/b" gives "/a", "/a" and "/" both give "/", and "a" with no slash gives "".
std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

namespace {

// XDG_DATA_HOME counts only when it is an absolute path; otherwise HOME plus /.local/share, with
// /tmp when HOME is unset; an application subfolder is appended.
std::string dataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "/tmp") + "/.local/share";
  }
  return base + "/Orvane Corporation/Quelda";
}

}  // namespace

std::string defaultDatabasePath() { return dataFolder() + "/library.db"; }

std::string defaultPlaylistFolder() { return dataFolder() + "/playlists"; }

LibraryDatabase::~LibraryDatabase() { close(); }

// Cached statements are dropped before the connection they belong to is closed; db_ is nulled, so
// further calls do nothing.
void LibraryDatabase::close() {
  prepared_.clear();
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool LibraryDatabase::openOnce(const std::string& path, std::string& problem, bool& damaged) {
  damaged = false;
  close();
  // NOMUTEX: SQLite does not serialize calls on this connection, so it must be used from one
  // thread at a time.
  const int rc =
      sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 can set db_ even when it fails, so its message is preferred; otherwise the
    // text comes from the code. Only corrupt or non-database files count as damaged.
    problem = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    damaged = rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
    close();
    return false;
  }
  sqlite3_busy_timeout(db_, kBusyMilliseconds);
  // Registered before any query runs, since SQL built by filterSql with foldCase calls qfold.
  sqlite3_create_function(db_, "qfold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, qfold, nullptr, nullptr);
  {
    // quick_check yields the single row "ok" when it finds nothing wrong; any other text, or no
    // row, is a failure.
    Statement check(db_, "PRAGMA quick_check");
    std::string verdict;
    if (check.step()) verdict = check.text(0);
    if (verdict != "ok") {
      const int err = check.error();
      // A lock held past the busy timeout is not damage: the other program is still at work.
      if (err == SQLITE_BUSY || err == SQLITE_LOCKED) {
        problem = "the library database is in use by another program";
        close();
        return false;
      }
      // An empty verdict means the check itself could not run, so the error code explains it;
      // otherwise the first problem row reported is quoted.
      problem = verdict.empty() ? std::string("cannot be read: ") + sqlite3_errstr(err) : "damaged: " + verdict;
      damaged = true;
      close();
      return false;
    }
  }
  // WAL lets the scanner's connection write while this one reads without either blocking the
  // other.
  if (!execute(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF;", &problem)) {
    close();
    return false;
  }
  if (!createOrMigrate(problem, damaged)) {
    close();
    return false;
  }
  return true;
}

// The schema number lives in user_version; no row gives -1. A file from a newer schema is flagged
// damaged, so open() moves it aside instead of using it.
bool LibraryDatabase::createOrMigrate(std::string& problem, bool& damaged) {
  Statement v(db_, "PRAGMA user_version");
  const int version = v.step() ? static_cast<int>(v.integer(0)) : -1;
  if (version > kSchemaVersion) {
    problem = "made by a newer Quelda (schema " + std::to_string(version) + ")";
    damaged = true;
    return false;
  }
  if (version == kSchemaVersion) return true;
  // BEGIN IMMEDIATE takes the write lock at the start, so table creation and the version stamp
  // commit together or not at all.
  if (!begin()) {
    problem = sqlite3_errmsg(db_);
    return false;
  }
  // Version 0 with any table present means some other SQLite database; it is flagged damaged and
  // moved aside rather than altered.
  if (version == 0) {
    Statement tables(db_, "SELECT count(*) FROM sqlite_master");
    if (tables.step() && tables.integer(0) != 0) {
      rollback();
      problem = "not a library database";
      damaged = true;
      return false;
    }
    if (!execute(db_, kSchema, &problem)) {
      rollback();
      return false;
    }
  }
  // Later schema versions migrate from `version` here, step by step.
  if (!execute(db_, ("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str(), &problem) || !commit()) {
    rollback();
    return false;
  }
  return true;
}

// Folder-creation errors are ignored here and surface through openOnce. Only a damaged file is
// renamed to "<path>.broken-<stamp>" and replaced; a busy or unreadable one is left as it is.
bool LibraryDatabase::open(const std::string& path, std::string& message) {
  path_ = path;
  message.clear();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string problem;
  bool damaged = false;
  if (openOnce(path, problem, damaged)) return true;
  if (!damaged) {
    message = path + ": " + problem;
    return false;
  }
  const std::string aside = path + ".broken-" + utcStamp();
  std::filesystem::rename(path, aside, ec);
  if (ec) {
    message = path + " is " + problem + ", and cannot be moved aside: " + ec.message();
    return false;
  }
  // Its journal belongs to it, not to the new one.
  for (const char* suffix : {"-wal", "-shm"}) {
    // Moving the -wal and -shm files is best effort: their errors are ignored.
    std::error_code ignored;
    if (std::filesystem::exists(path + suffix, ignored))
      std::filesystem::rename(path + suffix, aside + suffix, ignored);
  }
  message = "the library database " + path + " is " + problem + "; moved aside to " + aside +
            " and a new one is made (the music folders are scanned again)";
  std::string second;
  // The path is now free, so this attempt makes a new empty database; the message keeps both
  // problems.
  if (!openOnce(path, second, damaged)) {
    message += "; that failed too: " + second;
    return false;
  }
  return true;
}

// One Statement per SQL argument, made on first use and reused until close() clears the cache;
// callers bind every parameter again before each run.
Statement& LibraryDatabase::prepared(const char* sql) {
  auto& slot = prepared_[sql];
  if (!slot) slot = std::make_unique<Statement>(db_, sql);
  return *slot;
}

bool LibraryDatabase::begin() { return execute(db_, "BEGIN IMMEDIATE"); }
bool LibraryDatabase::commit() { return execute(db_, "COMMIT"); }
// Its result is ignored, so it can be called on any failure path.
void LibraryDatabase::rollback() { execute(db_, "ROLLBACK"); }

std::vector<std::pair<std::string, LibraryDatabase::FileState>> LibraryDatabase::filesUnder(const std::string& folder) {
  std::vector<std::pair<std::string, FileState>> out;
  // Files in the folder and in every folder below it, using the same range as the Base filter.
  Statement s(db_, "SELECT path, size, mtime, kind FROM files WHERE folder = ?1 OR (folder >= ?2 AND folder < ?3)");
  s.bind(1, std::string_view(folder)).bind(2, std::string_view(folder + "/")).bind(3, std::string_view(folder + "0"));
  while (s.step()) out.emplace_back(s.text(0), FileState{s.integer(1), s.integer(2), s.text(3)});
  return out;
}

bool LibraryDatabase::forgetFile(const std::string& path) {
  // Every song read from the file goes first, then the file's own row; && skips the second delete
  // when the first fails.
  Statement& songs = prepared("DELETE FROM songs WHERE source = ?1");
  Statement& files = prepared("DELETE FROM files WHERE path = ?1");
  return songs.bind(1, std::string_view(path)).run() && files.bind(1, std::string_view(path)).run();
}

bool LibraryDatabase::putFile(const std::string& path, const FileState& state, const std::string& reason) {
  // INSERT OR REPLACE on the path key: a rescanned file overwrites its row, and the folder column
  // is derived with parentOf.
  Statement& s =
      prepared("INSERT OR REPLACE INTO files(path, folder, size, mtime, kind, reason) VALUES(?1,?2,?3,?4,?5,?6)");
  return s.bind(1, std::string_view(path))
      .bind(2, std::string_view(parentOf(path)))
      .bind(3, state.size)
      .bind(4, state.mtime)
      .bind(5, std::string_view(state.kind))
      .bind(6, std::string_view(reason))
      .run();
}

bool LibraryDatabase::putSong(const Song& song) {
  // The SQL text is built once, and the prepared cache reuses the statement; the 24 placeholders
  // follow kSongColumns.
  static const std::string sql =
      std::string("INSERT OR REPLACE INTO songs(") + kSongColumns +
      ") VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20,?21,?22,"
      "?23,?24)";
  Statement& s = prepared(sql.c_str());
  int i = 0;
  s.bind(++i, std::string_view(song.file));
  s.bind(++i, std::string_view(song.folder));
  s.bind(++i, std::string_view(song.audio));
  s.bind(++i, std::string_view(song.source));
  // Frames go in as signed 64-bit values, and readSong casts them back, so values up to 2^63-1
  // round-trip unchanged.
  s.bind(++i, static_cast<std::int64_t>(song.firstFrame));
  s.bind(++i, static_cast<std::int64_t>(song.endFrame));
  s.bind(++i, song.size);
  s.bind(++i, song.mtime);
  s.bind(++i, std::string_view(song.title));
  s.bind(++i, std::string_view(song.artist));
  s.bind(++i, std::string_view(song.albumArtist));
  s.bind(++i, std::string_view(song.album));
  s.bind(++i, std::string_view(song.genre));
  s.bind(++i, std::string_view(song.composer));
  s.bind(++i, std::string_view(song.date));
  s.bind(++i, static_cast<std::int64_t>(song.track));
  s.bind(++i, static_cast<std::int64_t>(song.disc));
  s.bind(++i, song.duration);
  s.bind(++i, static_cast<std::int64_t>(song.rate));
  s.bind(++i, static_cast<std::int64_t>(song.bits));
  s.bind(++i, static_cast<std::int64_t>(song.channels));
  s.bind(++i, std::string_view(song.format));
  // Stored as 0 or 1; readSong reads any nonzero value as true.
  s.bind(++i, static_cast<std::int64_t>(song.hasArt ? 1 : 0));
  s.bind(++i, std::string_view(song.cover));
  return s.run();
}

// The parent comes from parentOf, so "/m/a" is stored with parent "/m".
bool LibraryDatabase::putFolder(const std::string& path, std::int64_t mtime) {
  Statement& s = prepared("INSERT OR REPLACE INTO folders(path, parent, mtime) VALUES(?1, ?2, ?3)");
  return s.bind(1, std::string_view(path)).bind(2, std::string_view(parentOf(path))).bind(3, mtime).run();
}

std::vector<std::pair<std::string, std::int64_t>> LibraryDatabase::foldersUnder(const std::string& root) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  Statement s(db_, "SELECT path, mtime FROM folders WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
  s.bind(1, std::string_view(root)).bind(2, std::string_view(root + "/")).bind(3, std::string_view(root + "0"));
  while (s.step()) out.emplace_back(s.text(0), s.integer(1));
  return out;
}

// Stored paths are gathered first and deleted afterwards, so the select is not stepping over rows
// being deleted. With root "/m", present {"/m", "/m/a"} and "/m/b" stored, only "/m/b" is dropped.
// The first failed delete stops it, with earlier deletions kept; files and songs are untouched.
bool LibraryDatabase::keepFolders(const std::string& root, const std::vector<std::string>& present) {
  const std::set<std::string> keep(present.begin(), present.end());
  Statement s(db_, "SELECT path FROM folders WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
  s.bind(1, std::string_view(root)).bind(2, std::string_view(root + "/")).bind(3, std::string_view(root + "0"));
  std::vector<std::string> gone;
  while (s.step()) {
    std::string p = s.text(0);
    if (keep.count(p) == 0) gone.push_back(std::move(p));
  }
  Statement drop(db_, "DELETE FROM folders WHERE path = ?1");
  for (const auto& p : gone) {
    if (!drop.bind(1, std::string_view(p)).run()) return false;
  }
  return true;
}

// Stored as text under one key, replaced on each call; stats() casts it back to an integer.
bool LibraryDatabase::setUpdated(std::int64_t unixTime) {
  Statement s(db_, "INSERT OR REPLACE INTO info(key, value) VALUES('updated', ?1)");
  return s.bind(1, std::string_view(std::to_string(unixTime))).run();
}

LibraryDatabase::Stats LibraryDatabase::stats() {
  Stats st;
  // Yields a row even with no songs: count(*) is 0 and coalesce turns a NULL sum into 0; updated
  // stays 0 until setUpdated has run.
  Statement s(db_,
              "SELECT count(*), coalesce(sum(duration), 0), "
              "(SELECT count(DISTINCT artist) FROM songs WHERE artist != ''), "
              "(SELECT count(DISTINCT album) FROM songs WHERE album != ''), "
              "(SELECT coalesce(max(CAST(value AS INTEGER)), 0) FROM info WHERE key = 'updated') FROM songs");
  if (s.step()) {
    st.songs = s.integer(0);
    st.playtime = s.real(1);
    st.artists = s.integer(2);
    st.albums = s.integer(3);
    st.updated = s.integer(4);
  }
  return st;
}

std::vector<std::pair<std::string, std::int64_t>> LibraryDatabase::subfolders(const std::string& folder) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  // path != ?1 keeps "/" out of its own list, since parentOf("/") is "/".
  Statement s(db_, "SELECT path, mtime FROM folders WHERE parent = ?1 AND path != ?1 ORDER BY path");
  s.bind(1, std::string_view(folder));
  while (s.step()) out.emplace_back(s.text(0), s.integer(1));
  return out;
}

// where is pasted into the SQL text, so it must come from filterSql or a fixed string; values go
// only through params. Results are ordered by folder, disc, track, then file.
std::vector<Song> LibraryDatabase::songsWhere(const std::string& where, const std::vector<std::string>& params) {
  std::vector<Song> out;
  Statement s(db_, std::string("SELECT ") + kSongColumns + " FROM songs WHERE " + where +
                       " ORDER BY folder, disc, track, file");
  bindAll(s, params);
  while (s.step()) out.push_back(readSong(s));
  return out;
}

// Only songs directly in the folder; songsUnder also takes in every subfolder, through a Base
// filter.
std::vector<Song> LibraryDatabase::songsIn(const std::string& folder) { return songsWhere("folder = ?", {folder}); }

std::vector<Song> LibraryDatabase::songsUnder(const std::string& folder) {
  Filter base;
  base.kind = Filter::Kind::Base;
  base.value = folder;
  return find(base);
}

// file is the primary key, so at most one row matches.
std::optional<Song> LibraryDatabase::song(const std::string& file) {
  auto found = songsWhere("file = ?", {file});
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

std::vector<std::string> LibraryDatabase::playlistsIn(const std::string& folder) {
  std::vector<std::string> out;
  // Only playlists directly in the folder, as recorded by putFile with kind 'playlist'.
  Statement s(db_, "SELECT path FROM files WHERE folder = ?1 AND kind = 'playlist' ORDER BY path");
  s.bind(1, std::string_view(folder));
  while (s.step()) out.push_back(s.text(0));
  return out;
}

std::vector<std::pair<std::string, std::string>> LibraryDatabase::unreadable() {
  std::vector<std::pair<std::string, std::string>> out;
  Statement s(db_, "SELECT path, reason FROM files WHERE kind = 'unreadable' ORDER BY path");
  while (s.step()) out.emplace_back(s.text(0), s.text(1));
  return out;
}

std::vector<Song> LibraryDatabase::find(const Filter& filter) {
  std::string sql;
  std::vector<std::string> params;
  // A filter that cannot be turned into SQL gives an empty list, the same result as matching
  // nothing.
  if (!filterSql(filter, sql, params)) return {};
  return songsWhere(sql, params);
}

// Compared in any case; "file" can be filtered on through tagColumn but does not count as a tag.
bool LibraryDatabase::isTag(const std::string& name) {
  const std::string key = lower(name);
  return key != "file" && tagColumn(name) != nullptr;
}

// Group columns come first, then the tag: tag "album" with groups {"albumartist"} gives SELECT
// DISTINCT albumartist, album FROM songs WHERE 1 ORDER BY 1, 2, and each row holds the group
// values followed by the tag value.
bool LibraryDatabase::list(const std::string& tag, const std::vector<std::string>& groups, const Filter* filter,
                           std::vector<std::vector<std::string>>& rows) {
  std::vector<std::string> columns;
  for (const auto& g : groups) columns.push_back(listColumn(g));
  columns.push_back(listColumn(tag));
  // An unknown name fails before any SQL is built.
  if (std::any_of(columns.begin(), columns.end(), [](const std::string& c) { return c.empty(); })) return false;
  std::string select;
  std::string order;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      select += ", ";
      order += ", ";
    }
    select += columns[i];
    order += std::to_string(i + 1);
  }
  std::string where = "1";
  std::vector<std::string> params;
  if (filter != nullptr) {
    where.clear();
    if (!filterSql(*filter, where, params)) return false;
  }
  Statement s(db_, "SELECT DISTINCT " + select + " FROM songs WHERE " + where + " ORDER BY " + order);
  // Checked before binding, so SQL that fails to prepare returns false; error() after the loop
  // tells the end of the rows from a failed step.
  if (!s.ok()) return false;
  bindAll(s, params);
  rows.clear();
  while (s.step()) {
    std::vector<std::string> row;
    for (std::size_t i = 0; i < columns.size(); ++i) row.push_back(s.text(static_cast<int>(i)));
    rows.push_back(std::move(row));
  }
  return s.error() == 0;
}

// Fails when the filter cannot be turned into SQL or no row comes back; with no filter, every song
// is counted.
bool LibraryDatabase::count(const Filter* filter, std::int64_t& songs, double& seconds) {
  std::string where = "1";
  std::vector<std::string> params;
  if (filter != nullptr) {
    where.clear();
    if (!filterSql(*filter, where, params)) return false;
  }
  Statement s(db_, "SELECT count(*), coalesce(sum(duration), 0) FROM songs WHERE " + where);
  bindAll(s, params);
  if (!s.step()) return false;
  songs = s.integer(0);
  seconds = s.real(1);
  return true;
}

}  // namespace library
