// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "fixtures/TempDir.h"
#include "logic/InputExpansion.h"
#include "logic/M3uFile.h"
#include "logic/PlayListManager.h"
#include "logic/PlaylistFile.h"
#include "logic/PlaylistPaths.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file through the fixture helper and turns its bytes into a string, so the tests
// can compare written playlists byte for byte, including line ends and multibyte UTF-8 names.
std::string text(const std::string& path) {
  const auto bytes = fixtures::readFile(path);
  return {bytes.begin(), bytes.end()};
}

// Creates any missing parent folders first, because the tests write files several folders deep
// into a fresh temporary folder.
void writeText(const std::string& path, const std::string& s) {
  fs::create_directories(fs::path(path).parent_path());
  fixtures::writeFile(path, {s.begin(), s.end()});
}

// Runs the rest of a test from another folder, so nothing resolves against
// the folder the files were made in by accident.
class WorkingDirectory {
 public:
  // Saves the current folder before switching so that the destructor can switch back when the
  // object leaves scope. Copying is deleted so a saved folder is restored by one object only.
  explicit WorkingDirectory(const std::string& to) : before_(fs::current_path()) { fs::current_path(to); }
  ~WorkingDirectory() { fs::current_path(before_); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  fs::path before_;
};

// Cuts "root/" from the front of each entry's path so expectations can be written relative to the
// temporary folder, and leaves other paths whole. For example, root "/t" and "/t/in/A.FLAC" give
// "in/A.FLAC". Comparing root.size() + 1 characters, including the slash, keeps "/t2/x" from being
// cut.
std::vector<std::string> pathsOf(const std::vector<TrackToAdd>& entries, const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    out.push_back(e.track.path.compare(0, root.size() + 1, root + "/") == 0 ? e.track.path.substr(root.size() + 1)
                                                                            : e.track.path);
  }
  return out;
}

// The dir member holds the files under test. The elsewhere member is an empty second folder that
// serves as the working directory, so any path wrongly resolved against it finds nothing.
class PlaylistInputTest : public ::testing::Test {
 protected:
  // Writes a one-byte placeholder named name under dir and returns its full path. The content is
  // not real audio, so the tests only use the file's path and its existence.
  std::string audio(const std::string& name) {
    const std::string path = dir.file(name);
    writeText(path, "x");
    return path;
  }
  fixtures::TempDir dir;
  fixtures::TempDir elsewhere;
};

// Only the last extension of the final path part counts. So "a.flac.txt" is neither audio nor a
// playlist, a dot in a folder name does not make "notes" audio, and "/m/.flac" still counts as
// audio.
TEST(PlaylistPaths, ExtensionsAreComparedWithoutCase) {
  struct Case {
    const char* path;
    bool audio;
    bool playlist;
  };
  const Case cases[] = {
      {"/m/A.FLAC", true, false},
      {"/m/b.Mp3", true, false},
      {"/m/c.aiff", true, false},
      {"/m/LIST.PPL", false, true},
      {"/m/x.M3U8", false, true},
      {"/m/y.m3u", false, true},
      {"/m/album.flac/notes", false, false},  // the dot is in a folder name
      {"/m/a.flac.txt", false, false},
      {"/m/noext", false, false},
      {"/m/.flac", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(playlistpaths::isAudioPath(c.path), c.audio);
    EXPECT_EQ(playlistpaths::isPlaylistPath(c.path), c.playlist);
  }
  EXPECT_TRUE(PlaylistFile::isPlaylistPath("/m/LIST.PPL"));
  EXPECT_TRUE(playlistpaths::isCuePath("/m/Album.CUE"));
}

// Digit runs compare by value. "x007" sorts before "x8" because 7 < 8, and "track 1b" sorts before
// "track 01c" because 1 equals 01 and then b < c. For "01" and "1" the values are equal, and a
// fallback still puts one first.
TEST(InputExpansionOrder, DigitRunsCompareByValueAndLettersWithoutCase) {
  const std::pair<const char*, const char*> ascending[] = {
      {"track 9.flac", "track 10.flac"},
      {"Disc 1", "disc 2"},
      {"Disc 2", "Disc 10"},
      {"a", "a1"},
      {"2", "10"},
      {"x007", "x8"},
      {"track 1b", "track 01c"},
      {"01", "1"},                     // equal values: still a fixed order
      {"Zebra", "\xc3\xa9t\xc3\xa9"},  // bytes beyond ASCII after it
  };
  // Checking both directions shows the comparison is strict, which sorting requires.
  for (const auto& [low, high] : ascending) {
    SCOPED_TRACE(std::string(low) + " < " + high);
    EXPECT_TRUE(InputExpansion::naturalLess(low, high));
    EXPECT_FALSE(InputExpansion::naturalLess(high, low));
  }
  // The comparison is irreflexive: equal strings are not less than each other.
  EXPECT_FALSE(InputExpansion::naturalLess("same", "same"));
}

// Each case with a nullptr path must be refused. That covers a host other than empty or localhost,
// a percent escape without two hex digits, an escape that would put a NUL byte in the path, and
// any scheme other than file.
TEST(M3uUrls, FileUrlsDecodeToLocalPaths) {
  struct Case {
    const char* url;
    const char* path;  // nullptr: refused
  };
  const Case cases[] = {
      {"file:///music/a%20b.flac", "/music/a b.flac"},
      {"file://localhost/music/%E3%81%82.wav", "/music/\xe3\x81\x82.wav"},
      {"FILE:///m/100%25.mp3", "/m/100%.mp3"},
      {"file:/m/x.wav", "/m/x.wav"},
      {"file://server/share/a.wav", nullptr},  // another machine
      {"file:///m/bad%2.wav", nullptr},
      {"file:///m/bad%zz.wav", nullptr},
      {"file:///m/cut%", nullptr},
      {"file:///m/nul%00.wav", nullptr},
      {"http://host/a.mp3", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::string path;
    // The return value must match whether a path is expected. The output is checked only on
    // success.
    EXPECT_EQ(M3uFile::pathFromFileUrl(c.url, path), c.path != nullptr);
    if (c.path != nullptr) {
      EXPECT_EQ(path, c.path);
    }
  }
  // Round trip: fileUrlFromPath must escape the line break, space, percent sign, hash and
  // multibyte bytes so that decoding gives back exactly the input.
  std::string back;
  ASSERT_TRUE(M3uFile::pathFromFileUrl(M3uFile::fileUrlFromPath("/m/a\nb %#\xe3\x81\x82.wav"), back));
  EXPECT_EQ(back, "/m/a\nb %#\xe3\x81\x82.wav");
}

TEST_F(PlaylistInputTest, M3u8RoundTripKeepsNamesAndRelativePathsFromAnotherFolder) {
  const std::string japanese = audio("lists/\xe6\x9d\xb1\xe4\xba\xac/\xe6\x9b\xb2 1.flac");
  const std::string accented = audio("lists/Caf\xc3\xa9 Cr\xc3\xa8me.wav");
  const std::string outside = audio("other/Na\xc3\xafve.mp3");
  const std::string odd = audio("lists/#hash.wav");  // a bare name would read as a comment
  std::vector<PlayListItem> items(4);
  items[0].info.path = japanese;
  items[0].info.title = "\xe6\x9b\xb2";
  items[0].info.artist = "\xe6\xad\x8c\xe6\x89\x8b";
  items[0].info.duration = 215.6;
  items[1].info.path = accented;
  items[1].info.title = "Cr\xc3\xa8me";
  items[2].info.path = outside;
  items[3].info.path = odd;
  const std::string list = dir.file("lists/mix.m3u8");
  ASSERT_TRUE(M3uFile::write(list, items));
  // Expected output: 215.6 seconds is written as 216, artist and title are joined as "artist -
  // title", and files under the list's folder are written relative to it. The file outside that
  // folder keeps its absolute path, and "#hash.wav" gains a "./" prefix. An item with no title or
  // artist gets "#EXTINF:0," with nothing after the comma.
  EXPECT_EQ(
      text(list),
      "#EXTM3U\n#EXTINF:216,\xe6\xad\x8c\xe6\x89\x8b - \xe6\x9b\xb2\n\xe6\x9d\xb1\xe4\xba\xac/\xe6\x9b\xb2 1.flac\n"
      "#EXTINF:0,Cr\xc3\xa8me\nCaf\xc3\xa9 Cr\xc3\xa8me.wav\n"
      "#EXTINF:0,\n" +
          outside + "\n#EXTINF:0,\n./#hash.wav\n");

  // Moved with its files, read from elsewhere: the relative lines follow.
  fs::rename(dir.file("lists"), dir.file("moved"));
  // After the move, the relative lines must resolve against the playlist's new folder, not the
  // working directory.
  WorkingDirectory cwd(elsewhere.path());
  std::vector<TrackToAdd> read;
  std::vector<playlistpaths::LineRefusal> refused;
  ASSERT_TRUE(M3uFile::read(dir.file("moved/mix.m3u8"), read, refused));
  EXPECT_TRUE(refused.empty());
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[0].track.path, dir.file("moved/\xe6\x9d\xb1\xe4\xba\xac/\xe6\x9b\xb2 1.flac"));
  EXPECT_EQ(read[0].track.title, "\xe6\x9b\xb2");
  EXPECT_EQ(read[0].track.artist, "\xe6\xad\x8c\xe6\x89\x8b");
  // The file keeps whole seconds only, so the duration reads back as 216, not 215.6.
  EXPECT_DOUBLE_EQ(read[0].track.duration, 216.0);
  // The entry carries the title and artist stored in the list, so it counts as coming from the
  // playlist file.
  EXPECT_TRUE(read[0].fromPlaylistFile);
  EXPECT_EQ(read[1].track.path, dir.file("moved/Caf\xc3\xa9 Cr\xc3\xa8me.wav"));
  EXPECT_EQ(read[1].track.artist, "");
  EXPECT_EQ(read[2].track.path, outside);
  EXPECT_FALSE(read[2].fromPlaylistFile);  // nothing stored to show: tags are read
  EXPECT_EQ(read[3].track.path, dir.file("moved/#hash.wav"));
  // Each entry read gets its own id.
  EXPECT_FALSE(read[0].track.id == read[1].track.id);
}

TEST_F(PlaylistInputTest, M3uReaderTakesBomCrLfUrlsAndUpperCaseAndRefusesBadLinesByNumber) {
  const std::string a = audio("music/A.FLAC");
  const std::string b = audio("music/b c.wav");
  audio("music/notes.txt");
  audio("music/inner.m3u");
  const std::string list = dir.file("music/LIST.M3U");
  writeText(list,
            "\xEF\xBB\xBF#EXTM3U\r\n"              // 1
            "#EXTINF:-1,Only a title\r\n"          // 2
            "A.FLAC\r\n"                           // 3
            "\r\n"                                 // 4
            "missing.wav\r\n"                      // 5
            "http://radio.example/stream.mp3\r\n"  // 6
            "notes.txt\r\n"                        // 7
            "inner.m3u\r\n"                        // 8
            "file:///no%zzescape.wav\r\n"          // 9
            "  file://" +
                M3uFile::fileUrlFromPath(b).substr(7) +
                "  \r\n"         // 10
                "# a comment\n"  // 11
                "../music\n");   // 12
  WorkingDirectory cwd(elsewhere.path());
  std::vector<TrackToAdd> read;
  std::vector<playlistpaths::LineRefusal> refused;
  ASSERT_TRUE(M3uFile::read(list, read, refused));
  // The missing file is listed; reading it in the background marks it.
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].track.path, a);
  EXPECT_EQ(read[0].track.title, "Only a title");
  // A length of -1 in #EXTINF reads as a duration of 0.
  EXPECT_DOUBLE_EQ(read[0].track.duration, 0.0);
  EXPECT_EQ(read[1].track.path, dir.file("music/missing.wav"));
  EXPECT_EQ(read[2].track.path, b);
  EXPECT_EQ(read[2].track.title, "");  // the #EXTINF went with its own entry

  struct Expected {
    std::size_t line;
    const char* reason;
  };
  const Expected expected[] = {{6, "not a path (a network address)"},
                               {7, "not a playable file type"},
                               {8, "a playlist inside a playlist is not followed"},
                               {9, "not a local file URL"},
                               {12, "not a playable file type"}};
  ASSERT_EQ(refused.size(), std::size(expected));
  for (std::size_t i = 0; i < refused.size(); ++i) {
    // Each refusal records the playlist path that was passed to read.
    EXPECT_EQ(refused[i].playlist, list);
    EXPECT_EQ(refused[i].line, expected[i].line);
    EXPECT_EQ(refused[i].reason, expected[i].reason);
  }
  // The describe format is "<playlist>, line N: <reason>: <line text>".
  EXPECT_EQ(playlistpaths::describe(refused[0]),
            list + ", line 6: not a path (a network address): http://radio.example/stream.mp3");
  // A playlist that does not exist makes read return false.
  EXPECT_FALSE(M3uFile::read(dir.file("music/none.m3u8"), read, refused));
}

// A line of megabytes (a damaged or hostile list) is refused by its length at
// once, quoted by its ends only, and the lines after it still load.
TEST_F(PlaylistInputTest, AnOverlongM3uLineIsRefusedAndQuotedByItsEnds) {
  const std::string a = audio("music/a.wav");
  const std::string list = dir.file("music/long.m3u8");
  // The line is about ten million bytes long and has a two-byte character just before its end. The
  // quoted tail checked below must keep that character whole.
  const std::string huge = "start-" + std::string(10'000'000, 'x') + "\u00e9-end.wav";
  writeText(list, "#EXTINF:1,Long\n" + huge + "\na.wav\n");
  std::vector<TrackToAdd> read;
  std::vector<playlistpaths::LineRefusal> refused;
  ASSERT_TRUE(M3uFile::read(list, read, refused));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].track.path, a);
  EXPECT_EQ(read[0].track.title, "");  // the #EXTINF went with the refused line
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].line, 2u);
  // The reason gives the length of the whole line in bytes.
  EXPECT_EQ(refused[0].reason, "line too long (" + std::to_string(huge.size()) + " bytes)");
  const std::string message = playlistpaths::describe(refused[0]);
  // The message stays under the playlist path plus 300 bytes, so the long line is never copied
  // whole. An ellipsis marks where the middle was cut.
  EXPECT_LT(message.size(), list.size() + 300);
  EXPECT_NE(message.find(": start-xxx"), std::string::npos) << message;
  EXPECT_NE(message.find("\u2026"), std::string::npos) << message;
  const std::string end = "x\u00e9-end.wav";
  EXPECT_EQ(message.substr(message.size() - end.size()), end) << message;
}

// Paths a plain line cannot hold (a line break in the name) go out as URLs.
TEST_F(PlaylistInputTest, M3uWriterFallsBackToUrlsForUnwritableNames) {
  const std::string tricky = audio("sub/two\nlines.wav");
  std::vector<PlayListItem> items(1);
  items[0].info.path = tricky;
  // The CR and the LF in the title each become a space, which keeps the #EXTINF text on one line
  // ("split  title").
  items[0].info.title = "split\r\ntitle";
  const std::string list = dir.file("sub/l.m3u8");
  ASSERT_TRUE(M3uFile::write(list, items));
  EXPECT_NE(text(list).find("#EXTINF:0,split  title\nfile://"), std::string::npos) << text(list);
  std::vector<TrackToAdd> read;
  std::vector<playlistpaths::LineRefusal> refused;
  ASSERT_TRUE(M3uFile::read(list, read, refused));
  ASSERT_EQ(read.size(), 1u);
  // Reading the list back gives the exact name, line break included.
  EXPECT_EQ(read[0].track.path, tricky);
}

TEST_F(PlaylistInputTest, PplRelativePathsFollowThePlaylistAndBadLinesAreNamed) {
  const std::string a = audio("album/01 \xc3\xa9t\xc3\xa9.wav");
  const std::string b = audio("album/disc/02.FLAC");
  const std::string list = dir.file("album/list.PPL");
  writeText(list,
            "\"01 \xc3\xa9t\xc3\xa9.wav\",\"A\",\"\",1\r\n"  // 1
            "\"gone.wav\",\"\",\"\",1\r\n"                   // 2
            "not a line\r\n"                                 // 3
            "\"disc/02.FLAC\",\"B\",\"y\",2\r\n");           // 4
  WorkingDirectory cwd(elsewhere.path());
  std::vector<TrackInfo> read;
  std::vector<playlistpaths::LineRefusal> refused;
  // The refusals are passed in by pointer here, unlike in M3uFile::read.
  ASSERT_TRUE(PlaylistFile::read(list, read, &refused));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].path, a);
  EXPECT_EQ(read[1].path, dir.file("album/gone.wav"));  // found missing when read
  EXPECT_EQ(read[2].path, b);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(playlistpaths::describe(refused[0]),
            list + ", line 3: not a playlist entry (\"path\",\"title\",\"artist\",seconds): not a line");
}

// The list's own save picks the format from the name, in any case.
TEST_F(PlaylistInputTest, ManagerSavesAndLoadsByExtension) {
  PlayListManager list;
  TrackInfo t;
  t.path = audio("x/a.wav");
  t.title = "T";
  list.setTracks({t});
  const std::string m3u = dir.file("x/Saved.M3U8");
  // The upper-case .M3U8 name still picks the M3U writer. The track sits beside the list, so its
  // plain name is written.
  ASSERT_TRUE(list.saveToFile(m3u.c_str()));
  EXPECT_EQ(text(m3u), "#EXTM3U\n#EXTINF:0,T\na.wav\n");
  PlayListManager loaded;
  ASSERT_TRUE(loaded.loadFromFile(m3u.c_str()));
  ASSERT_EQ(loaded.getCount(), 1);
  EXPECT_EQ(loaded.getPath(0), t.path);

  std::vector<TrackToAdd> adding(1);
  adding[0].track.path = m3u;
  // inlinePlaylists replaces the playlist entry with the tracks it lists. The list holds one
  // track, so the size stays 1, and the entry takes on the stored title "T".
  ASSERT_TRUE(list.inlinePlaylists(adding));
  ASSERT_EQ(adding.size(), 1u);
  EXPECT_EQ(adding[0].track.title, "T");
}

// Reuses the playlist fixture so the folder tests get the same dir, elsewhere and audio helper.
class FolderExpansionTest : public PlaylistInputTest {};

TEST_F(FolderExpansionTest, TreeComesOutInNaturalOrderWithoutHiddenOrOtherFiles) {
  // Discs and tracks are made in reverse order, so the result's order cannot come from creation
  // order.
  for (int disc : {2, 1}) {
    for (int track = 12; track >= 1; --track)
      audio("Album/Disc " + std::to_string(disc) + "/track " + std::to_string(track) + ".flac");
  }
  audio("Album/Disc 1/cover.jpg");
  audio("Album/Disc 1/.track 0.flac");
  audio("Album/.hidden/track 1.flac");
  audio("Album/intro.WAV");
  // Skipped along with the jpg, the hidden file and the dot folder. Only the 25 audio files are
  // expected.
  audio("Album/list.m3u8");  // playlists inside folders would add everything twice

  WorkingDirectory cwd(dir.path());
  const ExpandedInput in = InputExpansion::expand({"Album"});
  std::vector<std::string> expected;
  for (int disc : {1, 2}) {
    for (int track = 1; track <= 12; ++track)
      expected.push_back("Album/Disc " + std::to_string(disc) + "/track " + std::to_string(track) + ".flac");
  }
  expected.push_back("Album/intro.WAV");
  EXPECT_EQ(pathsOf(in.entries, dir.path()), expected);
  // A folder that yields tracks reports nothing as not playable or empty.
  EXPECT_TRUE(in.notPlayable.empty());
  EXPECT_TRUE(in.emptyFolders.empty());

  // A folder with nothing to play is named as such, beside one that has.
  audio("Notes/readme.txt");
  fs::create_directories(dir.file("Empty"));
  // "Notes" holds only a text file, so it is named as an empty folder next to "Empty", in the
  // order given and with full paths. "Album/Disc 2" still yields its 12 tracks.
  const ExpandedInput mixed = InputExpansion::expand({"Notes", "Album/Disc 2", "Empty"});
  EXPECT_EQ(mixed.entries.size(), 12u);
  EXPECT_EQ(mixed.emptyFolders, (std::vector<std::string>{dir.file("Notes"), dir.file("Empty")}));
}

TEST_F(FolderExpansionTest, SymbolicLinksAreFollowedOnceAndLoopsEnd) {
  audio("root/a/1.wav");
  audio("elsewhere/2.wav");
  // The "loop" link points back to root, "b" and "c" point to the same folder, "z.wav" links to a
  // file, and "dangling.wav" points to nothing.
  fs::create_directory_symlink(dir.file("root"), dir.file("root/a/loop"));
  fs::create_directory_symlink(dir.file("elsewhere"), dir.file("root/b"));
  fs::create_directory_symlink(dir.file("elsewhere"), dir.file("root/c"));  // the same folder again
  fs::create_symlink(dir.file("root/a/1.wav"), dir.file("root/z.wav"));
  fs::create_symlink(dir.file("nowhere"), dir.file("root/dangling.wav"));

  ExpandedInput in;
  InputExpansion::addFolder(dir.file("root"), in);
  // Root is not entered again through "loop", the folder behind "c" is not listed a second time
  // after "b", the file link keeps its own name, and the dangling link is left out.
  EXPECT_EQ(pathsOf(in.entries, dir.path()), (std::vector<std::string>{"root/a/1.wav", "root/b/2.wav", "root/z.wav"}));
}

TEST_F(FolderExpansionTest, CueSheetStandsInForTheFilesItNames) {
  audio("cd/Album.flac");
  audio("cd/disc two.wav");
  audio("cd/bonus.mp3");
  // The second FILE keyword is lower case and its name is unquoted and contains a space. Both are
  // accepted, and the names resolve against the sheet's folder.
  writeText(dir.file("cd/Album.cue"),
            "REM x\r\nFILE \"Album.flac\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
            "file disc two.wav WAVE\r\n");
  EXPECT_EQ(InputExpansion::cueSheetFiles(dir.file("cd/Album.cue")),
            (std::vector<std::string>{dir.file("cd/Album.flac"), dir.file("cd/disc two.wav")}));
  ExpandedInput in;
  // The files a sheet names are left out of the folder listing and the sheet's own path is listed
  // instead. bonus.mp3 is not named, so it stays.
  InputExpansion::addFolder(dir.file("cd"), in);
  // The sheet stands in for its files; the logic turns it into its tracks.
  EXPECT_EQ(pathsOf(in.entries, dir.path()), (std::vector<std::string>{"cd/Album.cue", "cd/bonus.mp3"}));
}

// Plain files, playlists in any case and folders, in the order given; what
// cannot be read is named.
TEST_F(FolderExpansionTest, MixedInputsKeepTheirOrder) {
  audio("in/A.FLAC");
  audio("in/sub/b.wav");
  writeText(dir.file("in/LIST.PPL"), "\"A.FLAC\",\"From list\",\"\",1\r\n\"notes.txt\",\"\",\"\",1\r\n");
  WorkingDirectory cwd(dir.path());
  const ExpandedInput in =
      InputExpansion::expand({"./in/A.FLAC", "in/LIST.PPL", "in/sub", "in/readme.txt", "in/gone.m3u8"});
  // "./in/A.FLAC" comes out as "in/A.FLAC". The same file appears twice, once given directly and
  // once from the list, and duplicates are kept.
  EXPECT_EQ(pathsOf(in.entries, dir.path()), (std::vector<std::string>{"in/A.FLAC", "in/A.FLAC", "in/sub/b.wav"}));
  EXPECT_FALSE(in.entries[0].fromPlaylistFile);
  EXPECT_TRUE(in.entries[1].fromPlaylistFile);
  EXPECT_EQ(in.entries[1].track.title, "From list");
  // readme.txt is never created, and it is reported as not playable exactly as it was given.
  EXPECT_EQ(in.notPlayable, std::vector<std::string>{"in/readme.txt"});
  // A playlist that cannot be read is named by its full path.
  EXPECT_EQ(in.unreadablePlaylists, std::vector<std::string>{dir.file("in/gone.m3u8")});
  ASSERT_EQ(in.refusedLines.size(), 1u);
  EXPECT_EQ(in.refusedLines[0].line, 2u);
}

}  // namespace
