// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "fixtures/TempDir.h"
#include "library/LibraryDatabase.h"
#include "library/Sqlite.h"

namespace {

using library::Filter;
using library::LibraryDatabase;
using library::Song;

// Lists only the folder's own entries whose file name begins with "library.db.broken-" (rfind at
// position 0 is a prefix test), so the tests can count the copies that open set aside.
std::vector<std::string> asideFiles(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.path().filename().string().rfind("library.db.broken-", 0) == 0) out.push_back(e.path().string());
  }
  return out;
}

// Runs one statement on the database's own connection and returns column 0 of the first row, or -1
// when no row comes back, so a failed query cannot equal kSchemaVersion.
std::int64_t pragma(LibraryDatabase& db, const char* sql) {
  library::Statement s(db.handle(), sql);
  return s.step() ? s.integer(0) : -1;
}

std::string pragmaText(LibraryDatabase& db, const char* sql) {
  library::Statement s(db.handle(), sql);
  return s.step() ? s.text(0) : std::string();
}

// The folder is everything before the last '/', e.g. "/m/a/1.flac" gives "/m/a"; audio and source
// are the file itself, and the duration is fixed at 60 so totals are easy to check (3 songs give
// 180 seconds, 5 give 300).
Song song(const std::string& file, const std::string& artist, const std::string& albumArtist, const std::string& album,
          const std::string& title, int track) {
  Song s;
  s.file = file;
  s.folder = file.substr(0, file.find_last_of('/'));
  s.audio = file;
  s.source = file;
  s.artist = artist;
  s.albumArtist = albumArtist;
  s.album = album;
  s.title = title;
  s.track = track;
  s.duration = 60;
  return s;
}

TEST(LibraryDatabase, CreatesSchemaWithVersionInWalAndReopens) {
  fixtures::TempDir dir;
  const std::string path = dir.file("data/Quelda/library.db");
  std::string message;
  {
    // Inside its own scope, so this connection is closed before the file is opened again below.
    LibraryDatabase db;
    ASSERT_TRUE(db.open(path, message)) << message;
    EXPECT_TRUE(message.empty());
    // The schema version lives in user_version; WAL mode is what lets the reader in the
    // concurrency test see the last commit while a write is open.
    EXPECT_EQ(pragma(db, "PRAGMA user_version"), LibraryDatabase::kSchemaVersion);
    EXPECT_EQ(pragmaText(db, "PRAGMA journal_mode"), "wal");
    ASSERT_TRUE(db.begin());
    ASSERT_TRUE(db.putSong(song("/m/a/1.flac", "A", "A", "X", "one", 1)));
    ASSERT_TRUE(db.commit());
  }
  LibraryDatabase again;
  ASSERT_TRUE(again.open(path, message)) << message;
  // A sound file reopens silently and nothing is moved aside.
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(again.stats().songs, 1);
  EXPECT_TRUE(asideFiles(dir.file("data/Quelda")).empty());
}

// name labels the test instance, make writes the bad file at the given path, and says is a phrase
// the open message must contain.
struct BadFile {
  const char* name;
  void (*make)(const std::string& path);
  const char* says;
};

// 8192 bytes of one letter, with no SQLite header, so SQLite cannot read it as a database.
void garbage(const std::string& path) { std::ofstream(path) << std::string(8192, 'x'); }

// A real SQLite file whose user_version of 99 the test expects to be reported as coming from a
// newer Quelda.
void newerVersion(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  library::execute(db, "CREATE TABLE songs(x); PRAGMA user_version=99;");
  sqlite3_close(db);
}

// A valid database with only an unrelated table and user_version left at 0.
void otherProgram(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  library::execute(db, "CREATE TABLE mine(x); INSERT INTO mine VALUES(1);");
  sqlite3_close(db);
}

// Writes 400 songs so the file spans many pages. The TRUNCATE checkpoint copies the WAL into the
// main file and empties the WAL, so the overwrite below hits data that is actually read; the scope
// closes the connection before the file is edited.
void damagedPage(const std::string& path) {
  {
    LibraryDatabase db;
    std::string m;
    db.open(path, m);
    db.begin();
    for (int i = 0; i < 400; ++i) db.putSong(song("/m/f/" + std::to_string(i) + ".flac", "A", "", "B", "t", i));
    db.commit();
    library::execute(db.handle(), "PRAGMA wal_checkpoint(TRUNCATE)");
  }
  // Scribble over a page in the middle of the file: an index or table page.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  // Overwrites the 4096 bytes starting at offset 12288.
  f.seekp(4096 * 3);
  const std::string junk(4096, '\x5a');
  f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

class BrokenDatabase : public ::testing::TestWithParam<BadFile> {};

// Opening still succeeds for every kind of bad file: the message names the move, the reason and
// the aside path, exactly one aside copy exists, and the new file is empty, at the current schema
// and writable.
TEST_P(BrokenDatabase, IsMovedAsideWithAMessageAndANewOneMade) {
  fixtures::TempDir dir;
  const std::string path = dir.file("library.db");
  GetParam().make(path);
  LibraryDatabase db;
  std::string message;
  ASSERT_TRUE(db.open(path, message)) << message;
  EXPECT_NE(message.find("moved aside"), std::string::npos) << message;
  EXPECT_NE(message.find(GetParam().says), std::string::npos) << message;
  const auto aside = asideFiles(dir.path());
  ASSERT_EQ(aside.size(), 1U);
  EXPECT_NE(message.find(aside.front()), std::string::npos) << message;
  EXPECT_EQ(pragma(db, "PRAGMA user_version"), LibraryDatabase::kSchemaVersion);
  EXPECT_EQ(db.stats().songs, 0);
  ASSERT_TRUE(db.begin());
  EXPECT_TRUE(db.putSong(song("/m/a/1.flac", "A", "A", "X", "one", 1)));
  EXPECT_TRUE(db.commit());
}

// The lambda names each instance after BadFile::name, e.g. .../DamagedPage.
INSTANTIATE_TEST_SUITE_P(Library, BrokenDatabase,
                         ::testing::Values(BadFile{"NotADatabase", garbage, "cannot be read"},
                                           BadFile{"NewerVersion", newerVersion, "newer Quelda"},
                                           BadFile{"AnotherProgramsTables", otherProgram, "not a library"},
                                           BadFile{"DamagedPage", damagedPage, "damaged"}),
                         [](const auto& param) { return std::string(param.param.name); });

// Three connections share one file. writer holds an open write transaction while reader reads, and
// a thread's begin must wait for writer's commit. firstCommitted is set just before writer
// commits, and secondWaited records what the thread saw once its begin returned.
TEST(LibraryDatabase, SecondWriterWaitsForTheFirstAndReadersReadMeanwhile) {
  fixtures::TempDir dir;
  const std::string path = dir.file("library.db");
  std::string message;
  LibraryDatabase writer;
  LibraryDatabase reader;
  ASSERT_TRUE(writer.open(path, message));
  ASSERT_TRUE(reader.open(path, message));
  ASSERT_TRUE(writer.begin());
  ASSERT_TRUE(writer.putSong(song("/m/a/1.flac", "A", "A", "X", "one", 1)));
  // The reader sees the last committed state while the write is open.
  EXPECT_EQ(reader.stats().songs, 0);
  std::atomic<bool> firstCommitted{false};
  std::atomic<bool> secondWaited{false};
  // Main waits on this promise until the second connection has opened, so the flag and commit come
  // after it exists.
  std::promise<void> opening;
  std::thread second([&] {
    LibraryDatabase other;
    std::string m;
    ASSERT_TRUE(other.open(path, m)) << m;
    opening.set_value();
    ASSERT_TRUE(other.begin());
    // It only gets the write lock once the first writer is done.
    secondWaited = firstCommitted.load();
    ASSERT_TRUE(other.putSong(song("/m/a/2.flac", "A", "A", "X", "two", 2)));
    ASSERT_TRUE(other.commit());
  });
  opening.get_future().wait();
  firstCommitted = true;
  ASSERT_TRUE(writer.commit());
  second.join();
  EXPECT_TRUE(secondWaited.load());
  // After both commits the reader sees both songs.
  EXPECT_EQ(reader.stats().songs, 2);
}

// Five songs: one with an artist other than its album artist, and one with every tag empty and
// track 0. files drops the leading "/m/", e.g. "/m/Loose/x.mp3" gives "Loose/x.mp3". The expected
// lists are in path order, so the order find returns is checked too.
class LibraryQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string message;
    ASSERT_TRUE(db_.open(dir_.file("library.db"), message)) << message;
    ASSERT_TRUE(db_.begin());
    for (const Song& s : {song("/m/Beta/Kind/01.flac", "Beta", "Beta", "Kind", "Opening", 1),
                          song("/m/Beta/Kind/02.flac", "Beta feat. Zed", "Beta", "Kind", "Étude Noire", 2),
                          song("/m/Beta/Other/01.flac", "Beta", "Beta", "Other", "Closing", 1),
                          song("/m/Various/Mix/01.mp3", "Alpha", "Various", "Mix", "opening night", 1),
                          song("/m/Loose/x.mp3", "", "", "", "", 0)}) {
      ASSERT_TRUE(db_.putSong(s));
    }
    ASSERT_TRUE(db_.commit());
  }
  std::vector<std::string> files(const Filter& f) {
    std::vector<std::string> out;
    for (const Song& s : db_.find(f)) out.push_back(s.file.substr(3));
    return out;
  }
  fixtures::TempDir dir_;
  LibraryDatabase db_;
};

TEST_F(LibraryQueries, FiltersMatchAsTheyAreStated) {
  using Op = Filter::Op;
  struct Case {
    Filter filter;
    std::vector<std::string> expected;
  };
  // A Not node excludes whatever its child matches: every song whose album artist is not "Beta".
  Filter notBeta;
  notBeta.kind = Filter::Kind::Not;
  notBeta.children = {Filter::match("albumartist", Op::Equal, "Beta", false)};
  // Children with the default kind must all match. Under either-one matching, "opening night" (it
  // contains an e) would also come back.
  Filter both;
  both.children = {Filter::match("album", Op::Equal, "Kind", false), Filter::match("title", Op::Contains, "e", true)};
  // A Base filter matches songs under the folder given in value.
  Filter base;
  base.kind = Filter::Kind::Base;
  base.value = "/m/Beta";
  // The tag name matches regardless of case ("Artist"), and the last argument folds case and
  // accents: "beta" misses unfolded and hits folded, and "etude" finds "Étude". StartsWith only
  // looks at the beginning, and "any" searches every tag, so "zed" hits "Beta feat. Zed". An
  // unknown tag yields nothing rather than failing.
  const std::vector<Case> cases = {
      {Filter::match("Artist", Op::Equal, "Beta", false), {"Beta/Kind/01.flac", "Beta/Other/01.flac"}},
      {Filter::match("artist", Op::Equal, "beta", false), {}},
      {Filter::match("artist", Op::Equal, "beta", true), {"Beta/Kind/01.flac", "Beta/Other/01.flac"}},
      {Filter::match("title", Op::Contains, "OPENING", true), {"Beta/Kind/01.flac", "Various/Mix/01.mp3"}},
      {Filter::match("title", Op::StartsWith, "etude", true), {"Beta/Kind/02.flac"}},
      {Filter::match("title", Op::StartsWith, "Noire", false), {}},
      {Filter::match("track", Op::Equal, "2", false), {"Beta/Kind/02.flac"}},
      {Filter::match("any", Op::Contains, "zed", true), {"Beta/Kind/02.flac"}},
      {Filter::match("file", Op::Contains, ".mp3", false), {"Loose/x.mp3", "Various/Mix/01.mp3"}},
      {notBeta, {"Loose/x.mp3", "Various/Mix/01.mp3"}},
      {both, {"Beta/Kind/01.flac", "Beta/Kind/02.flac"}},
      {base, {"Beta/Kind/01.flac", "Beta/Kind/02.flac", "Beta/Other/01.flac"}},
      // Values are bound, never SQL: a quote is just a character.
      {Filter::match("artist", Op::Equal, "x' OR '1'='1", false), {}},
      {Filter::match("nosuchtag", Op::Equal, "x", false), {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(files(cases[i].filter), cases[i].expected) << "case " << i;
}

// Rows are distinct [albumartist, album] pairs; the all-empty song gives {"", ""}, listed first.
// An unknown grouping tag makes list fail, while count under the Beta filter gives 3 songs × 60 =
// 180 seconds.
TEST_F(LibraryQueries, ListGroupsCountAndStats) {
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(db_.list("album", {"albumartist"}, nullptr, rows));
  const std::vector<std::vector<std::string>> expected = {
      {"", ""}, {"Beta", "Kind"}, {"Beta", "Other"}, {"Various", "Mix"}};
  EXPECT_EQ(rows, expected);
  const Filter beta = Filter::match("albumartist", Filter::Op::Equal, "Beta", false);
  ASSERT_TRUE(db_.list("title", {}, &beta, rows));
  EXPECT_EQ(rows.size(), 3U);
  EXPECT_FALSE(db_.list("album", {"nosuchtag"}, nullptr, rows));
  std::int64_t songs = 0;
  double seconds = 0;
  ASSERT_TRUE(db_.count(&beta, songs, seconds));
  EXPECT_EQ(songs, 3);
  EXPECT_DOUBLE_EQ(seconds, 180);
  const auto st = db_.stats();
  EXPECT_EQ(st.songs, 5);
  // Empty artist and album values are not counted, so 3 distinct artists and 3 albums (Kind,
  // Other, Mix) come out of 5 songs.
  EXPECT_EQ(st.artists, 3);  // "Beta", "Beta feat. Zed", "Alpha"
  EXPECT_EQ(st.albums, 3);
  EXPECT_DOUBLE_EQ(st.playtime, 300);
}

TEST(LibraryFold, FoldsCaseAndLatinAccentsOnly) {
  // Folding lowercases and strips Latin accents, and ß becomes a single s. Characters outside
  // Latin, and symbols such as × and ÷, pass through unchanged.
  EXPECT_EQ(library::foldText("Été ÀÑØ ß Straße"), "ete ano s strase");
  EXPECT_EQ(library::foldText("日本 ×÷"), "日本 ×÷");
}

}  // namespace
