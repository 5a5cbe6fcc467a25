// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "fixtures/TempDir.h"
#include "logic/M3uFile.h"
#include "logic/PlayListManager.h"
#include "logic/PlaylistFile.h"
#include "logic/PlaylistPaths.h"
#include "logic/PlaylistTokenizer.h"

namespace {

using Fields = std::vector<std::string>;

// Reads the file's bytes back as a string so the tests can compare exact output, line ends
// included.
std::string text(const std::string& path) {
  const auto bytes = fixtures::readFile(path);
  return {bytes.begin(), bytes.end()};
}

void writeText(const std::string& path, const std::string& s) { fixtures::writeFile(path, {s.begin(), s.end()}); }

struct TokenCase {
  const char* line;
  bool ok;
  Fields fields;
};

TEST(PlaylistTokenizer, SplitsLinesByTheFileRules) {
  const TokenCase cases[] = {
      {"\"a\",\"b\",\"c\",1.5\n", true, {"a", "b", "c", "1.5"}},
      {"\"a\",\"b\",\"c\",12", true, {"a", "b", "c", "12"}},  // no line end
      {"  \"x, y\",\"say \"\"hi\"\"\", \t\"\",0.000000\n", true, {"x, y", "say \"hi\"", "", "0.000000"}},
      {"\"a\"x\",1\n", true, {"ax", "1"}},  // a stray quote is dropped
      {"\"a\"\n", true, {"a"}},
      {",,\n", true, {"", ""}},               // the field open at the line end is dropped
      {"1.2.3,4", true, {"1.2.3", "", "4"}},  // a number does not take its comma
      {"\"\xc3\xa9t\xc3\xa9\",1\n", true, {"\xc3\xa9t\xc3\xa9", "1"}},
      {"\"a\",\"b\",artist,1\n", false, {}},
      {"\"a\",\"b\",\"c\",-1\n", false, {}},
      {"\"a\",\"b\",\"c\",1\r\n", false, {}},  // CR outside quotes; the reader removes it first
      {"\"open", false, {}},
      {"\"a\" ,1\n", false, {}},  // the quote before the blank is stray: the field never closes
      {"\xc3\xa9", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Fields fields;
    // Fields are checked only on success. After a failed split their content is not specified by
    // these cases.
    EXPECT_EQ(PlaylistTokenizer::split(c.line, fields), c.ok);
    if (c.ok) {
      EXPECT_EQ(fields, c.fields);
    }
  }
}

// audio() creates a one-byte file under the temporary folder, so readers that check a path's file
// type find a real audio file.
class PlaylistFileTest : public ::testing::Test {
 protected:
  std::string audio(const std::string& name) {
    const std::string path = dir.file(name);
    writeText(path, "x");
    return path;
  }
  fixtures::TempDir dir;
};

// The second path contains quotes and a comma, so the writer's quote doubling applies to paths as
// well as titles.
TEST_F(PlaylistFileTest, RoundTripKeepsTextAndWritesTheExactBytes) {
  const std::string a = audio("a.wav");
  const std::string b = audio("b \"quoted\", name.flac");
  std::vector<PlayListItem> items(2);
  items[0].info.path = a;
  items[0].info.title = "Say \"hi\", then";
  items[0].info.artist = "\xe3\x81\x82 Artist";
  items[0].info.duration = 215.3466666;
  items[1].info.path = b;
  items[1].info.duration = 3.0;
  const std::string file = dir.file("list.ppl");
  ASSERT_TRUE(PlaylistFile::write(file, items));
  // Each line holds four comma-separated fields ending in CRLF. Text fields are quoted with inner
  // quotes doubled, and the duration has six decimals: 215.3466666 is written as 215.346667.
  EXPECT_EQ(text(file), "\"" + a + "\",\"Say \"\"hi\"\", then\",\"\xe3\x81\x82 Artist\",215.346667\r\n\"" +
                            dir.file("b \"\"quoted\"\", name.flac") + "\",\"\",\"\",3.000000\r\n");

  std::vector<TrackInfo> read;
  ASSERT_TRUE(PlaylistFile::read(file, read));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].path, a);
  EXPECT_EQ(read[0].title, items[0].info.title);
  EXPECT_EQ(read[0].artist, items[0].info.artist);
  EXPECT_DOUBLE_EQ(read[0].duration, 215.346667);
  EXPECT_EQ(read[1].path, b);
  // Each entry read gets a new id of its own, and cdTrack comes back as -1.
  EXPECT_FALSE(read[0].id == read[1].id);
  EXPECT_EQ(read[0].cdTrack, -1);
}

TEST_F(PlaylistFileTest, ReaderAcceptsLfAndAMissingLastLineEndAndSkipsBadLines) {
  const std::string a = audio("a.wav");
  const std::string b = audio("b.wav");
  const std::string nested = dir.file("other.ppl");
  writeText(nested, "");
  const std::string file = dir.file("in.ppl");
  // Of the seven lines, the reader drops the unquoted artist, the nested playlist, the folder, the
  // three-field line and the blank line. The missing file, A and B are kept.
  writeText(file, "\"" + a + "\",\"A\",\"x\",1.5\n" +         // LF only
                      "\"" + a + "\",\"bad\",artist,1\r\n" +  // unquoted artist
                      "\"" + dir.file("missing.wav") + "\",\"\",\"\",1\r\n" + "\"" + nested +
                      "\",\"\",\"\",1\r\n" +                      // playlists are not nested
                      "\"" + dir.path() + "\",\"\",\"\",1\r\n" +  // no audio file type
                      "\"" + a + "\",\"three\",\"fields\"\r\n" + "\r\n" + "\"" + b +
                      "\",\"B\",\"y\",2.25");  // no line end
  std::vector<TrackInfo> read;
  ASSERT_TRUE(PlaylistFile::read(file, read));
  // A missing file is listed: only reading it finds that out.
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].title, "A");
  EXPECT_DOUBLE_EQ(read[0].duration, 1.5);
  EXPECT_EQ(read[1].path, dir.file("missing.wav"));
  EXPECT_EQ(read[2].title, "B");
  EXPECT_DOUBLE_EQ(read[2].duration, 2.25);
}

// A cue sheet track carries its frame range in two more fields; a whole
// file is written exactly as before.
TEST_F(PlaylistFileTest, FrameRangesRoundTripAndBadRangesAreSkipped) {
  const std::string a = audio("album.flac");
  std::vector<PlayListItem> items(2);
  items[0].info.path = a;
  items[0].info.title = "Two";
  items[0].info.duration = 1.5;
  items[0].info.firstFrame = 4410037;
  items[0].info.endFrame = 8820000000ull;
  items[1].info.path = a;
  items[1].info.duration = 2.0;
  const std::string file = dir.file("list.ppl");
  ASSERT_TRUE(PlaylistFile::write(file, items));
  // The range is appended as two unquoted integers only when set. The whole-file entry keeps the
  // four-field form and reads back with 0 and 0.
  EXPECT_EQ(text(file),
            "\"" + a + "\",\"Two\",\"\",1.500000,4410037,8820000000\r\n\"" + a + "\",\"\",\"\",2.000000\r\n");
  std::vector<TrackInfo> read;
  ASSERT_TRUE(PlaylistFile::read(file, read));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].firstFrame, 4410037u);
  EXPECT_EQ(read[0].endFrame, 8820000000ull);
  EXPECT_EQ(read[1].firstFrame, 0u);
  EXPECT_EQ(read[1].endFrame, 0u);

  const std::string q = "\"" + a + "\",\"\",\"\",1.0";
  // Rejected here: equal ends (5,5), start after end (9,2), a non-integer (1.5), one extra field,
  // three extra fields, an empty field and quoted numbers. Only 0,7 forms a range, so a range
  // needs first < end and both values unquoted integers.
  writeText(file, q + ",5,5\n" + q + ",9,2\n" + q + ",1.5,9\n" + q + ",3\n" + q + ",1,2,3\n" + q + ",,1,2\n" + q +
                      ",\"1\",\"2\"\n" + q + ",0,7");
  ASSERT_TRUE(PlaylistFile::read(file, read));
  ASSERT_EQ(read.size(), 1u);  // only the last line is a range
  EXPECT_EQ(read[0].endFrame, 7u);
}

// A line of any length is one entry: a long path is not cut into pieces.
TEST_F(PlaylistFileTest, LongLinesAreReadWhole) {
  std::string folder = dir.path();
  while (folder.size() < 2100) folder += "/" + std::string(200, 'd');
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/track.wav";
  writeText(path, "x");
  const std::string file = dir.file("long.ppl");
  writeText(file, "\"" + path + "\",\"" + std::string(3000, 't') + "\",\"\",1\r\n");
  std::vector<TrackInfo> read;
  ASSERT_TRUE(PlaylistFile::read(file, read));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].path, path);
  EXPECT_EQ(read[0].title.size(), 3000u);
}

TEST_F(PlaylistFileTest, EmptyPlaylistsAndUnreadableFiles) {
  PlayListManager list;
  const std::string file = dir.file("empty.ppl");
  ASSERT_TRUE(list.saveToFile(file.c_str()));
  EXPECT_EQ(text(file), "");
  // The vector starts with one entry, so a successful read of an empty file must clear what the
  // caller passed in.
  std::vector<TrackInfo> read{TrackInfo{}};
  EXPECT_TRUE(PlaylistFile::read(file, read));
  EXPECT_TRUE(read.empty());
  EXPECT_FALSE(PlaylistFile::read(dir.file("none.ppl"), read));
  // A missing file and a folder both fail to read.
  EXPECT_FALSE(PlaylistFile::read(dir.path(), read));
  EXPECT_FALSE(list.loadFromFile(dir.file("none.ppl").c_str()));
}

// The new file replaces the old one only once it is complete.
TEST_F(PlaylistFileTest, SaveReplacesTheFileAndLeavesNoTemporaries) {
  const std::string file = dir.file("list.ppl");
  // A 10000-byte old file checks that the new, shorter content replaces it whole rather than
  // overwriting its start.
  writeText(file, std::string(10000, 'o'));
  PlayListManager list;
  TrackInfo t;
  t.path = audio("a.wav");
  list.setTracks({t});
  ASSERT_TRUE(list.isChanged());
  ASSERT_TRUE(list.saveToFile(file.c_str()));
  EXPECT_FALSE(list.isChanged());
  EXPECT_EQ(text(file), "\"" + t.path + "\",\"\",\"\",0.000000\r\n");
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  // Only list.ppl and a.wav remain, so no temporary file is left behind.
  EXPECT_EQ(files, 2);

  list.setTracks({t});
  EXPECT_FALSE(list.saveToFile(dir.file("no/such/folder/list.ppl").c_str()));
  // A failed save keeps the list marked as changed and creates none of the missing folders.
  EXPECT_TRUE(list.isChanged());
  EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

// Temporaries of saves killed before their rename go at the next save; a
// fresh one (another save under way) and look-alike names stay.
TEST_F(PlaylistFileTest, SaveRemovesTemporariesLeftByAKilledSave) {
  const std::string file = dir.file("list.ppl");
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  struct Leftover {
    const char* name;
    bool old;
    bool removed;
  };
  // Only names made of "list.ppl." plus exactly six letters or digits, and also old, are taken as
  // leftovers. Fresh, five or seven characters, a hyphen or another base name all stay.
  const Leftover leftovers[] = {{"list.ppl.a1B2c3", true, true},   {"list.ppl.Zz9xQ0", true, true},
                                {"list.ppl.fresh1", false, false}, {"list.ppl.a1B2c", true, false},
                                {"list.ppl.a1B2c3d", true, false}, {"list.ppl.a1-2c3", true, false},
                                {"other.ppl.a1B2c3", true, false}};
  for (const Leftover& l : leftovers) {
    writeText(dir.file(l.name), "partial");
    // Backdating by an hour marks the leftover as old. fresh1 keeps the current time, as if a save
    // were still running.
    if (l.old) std::filesystem::last_write_time(dir.file(l.name), old);
  }
  ASSERT_TRUE(PlaylistFile::replaceFile(file, "\"/m/a.wav\",\"\",\"\",0.000000\r\n"));
  for (const Leftover& l : leftovers) {
    EXPECT_EQ(std::filesystem::exists(dir.file(l.name)), !l.removed) << l.name;
  }
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(PlaylistFileTest, LoadAndInlineGiveTheFilesEntries) {
  const std::string a = audio("a.wav");
  const std::string b = audio("b.wav");
  const std::string file = dir.file("two.ppl");
  writeText(file, "\"" + a + "\",\"A\",\"\",1\r\n\"" + b + "\",\"B\",\"\",2\r\n");

  PlayListManager list;
  ASSERT_TRUE(list.loadFromFile(file.c_str()));
  EXPECT_EQ(list.getCount(), 2);
  EXPECT_TRUE(list.isChanged());

  std::vector<TrackToAdd> adding(3);
  adding[0].track.path = a;
  adding[1].track.path = file;
  adding[2].track.path = dir.file("unreadable.ppl");
  // Inlining swaps the playlist entry for its two tracks, marked as coming from a playlist file.
  // The unreadable playlist drops out, so the count stays three.
  ASSERT_TRUE(list.inlinePlaylists(adding));
  ASSERT_EQ(adding.size(), 3u);
  EXPECT_FALSE(adding[0].fromPlaylistFile);
  EXPECT_TRUE(adding[1].fromPlaylistFile);
  EXPECT_EQ(adding[1].track.title, "A");
  EXPECT_EQ(adding[2].track.path, b);

  TrackInfo record;
  record.path = file;
  // insertTracks expands a playlist path too: two entries go in at 0, giving 4 with B at index 1.
  ASSERT_TRUE(list.insertTracks({record}, 0));
  EXPECT_EQ(list.getCount(), 4);
  EXPECT_EQ(list.getTrackInfo(1)->title, "B");
}

// Lists written on Windows: backslashes, drive letters and servers. A
// relative entry is under the playlist's folder; an absolute one is found by
// a folder name it shares with the playlist's parents, else by its tail.
TEST_F(PlaylistFileTest, WindowsPathsAreFoundBesideThePlaylist) {
  std::filesystem::create_directories(dir.file("Music/lists"));
  std::filesystem::create_directories(dir.file("Music/Album"));
  const std::string track = audio("Music/Album/t.flac");
  const std::string loose = audio("Music/lists/u.flac");
  const std::string folder = dir.file("Music/lists");
  const struct {
    const char* entry;
    std::string want;
  } cases[] = {
      {"..\\Album\\t.flac", dir.file("Music/lists/../Album/t.flac")},
      {"C:\\Users\\me\\Music\\Album\\t.flac", track},
      {"d:/Music/Album/t.flac", track},
      {"\\\\nas\\share\\Music\\Album\\t.flac", track},
      {"E:\\Elsewhere\\u.flac", loose},
      {"C:\\Gone\\x.flac", dir.file("Music/lists/Gone/x.flac")},
      {"plain/name.flac", dir.file("Music/lists/plain/name.flac")},
  };
  // Backslashes become slashes and ".." is kept as written. Drive-letter and server paths are
  // matched on the shared "Music" folder. u.flac is found by its tail beside the playlist, and an
  // unmatched entry falls back to its part after the drive, under the playlist folder.
  for (const auto& c : cases) EXPECT_EQ(playlistpaths::fromPlaylist(folder, c.entry), c.want) << c.entry;

  // Both readers go through it; a .ppl may start with a byte order mark, a
  // legacy .m3u be in the locale's code page (CP1252 here) and a message
  // carry only valid UTF-8.
  const std::string named = audio("Music/lists/caf\u00e9.flac");
  // The byte order mark at the start is skipped, and the Windows path goes through the same lookup
  // as above.
  writeText(dir.file("Music/lists/w.ppl"),
            "\xEF\xBB\xBF\"C:\\Users\\me\\Music\\Album\\t.flac\",\"T\",\"A\",1.000000\r\n");
  std::vector<TrackInfo> read;
  ASSERT_TRUE(PlaylistFile::read(dir.file("Music/lists/w.ppl"), read));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].path, track);
  EXPECT_EQ(read[0].title, "T");
  // The legacy byte in the name is converted so it matches the UTF-8 file created above. The .txt
  // line is refused and reported with its text converted as well.
  writeText(dir.file("Music/lists/old.m3u"), "#EXTM3U\r\n#EXTINF:1,Caf\xe9\r\ncaf\xe9.flac\r\ncaf\xe9.txt\r\n");
  std::vector<TrackToAdd> added;
  std::vector<playlistpaths::LineRefusal> refused;
  ASSERT_TRUE(M3uFile::read(dir.file("Music/lists/old.m3u"), added, refused));
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].track.path, named);
  EXPECT_EQ(added[0].track.title, "Caf\u00e9");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].text, "caf\u00e9.txt");
  // Bytes that the code page leaves without a character come out as the code points of the same
  // value rather than being dropped.
  EXPECT_EQ(playlistpaths::localeTextAsUtf8("\x81\x8d\x8f\x90\x9d"), "\u0081\u008d\u008f\u0090\u009d");
}

}  // namespace
