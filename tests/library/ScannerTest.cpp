// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>

#include "fixtures/TempDir.h"
#include "library/LibraryDatabase.h"
#include "library/Scanner.h"
#include "library/Sqlite.h"
#include "logic/player/LogicHarness.h"

namespace {

using library::LibraryDatabase;
using library::Scanner;
using library::ScanResult;
using library::Song;

// Fails the current test when the shell command exits nonzero; sox, flac, lame and metaflac must
// be on PATH.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Creates or truncates the file and writes the text.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A small music folder made with the real encoders.
class MusicTree {
 public:
  // Builds two tagged 1-second FLACs (the WAV sources are deleted by --delete-input-file), a fake
  // cover, a 6-second 48 kHz 24-bit image with a three-track cue sheet, a 2-second tagged MP3, a
  // text file named .flac, a playlist and a .txt.
  explicit MusicTree(const std::string& root) : root_(root) {
    namespace fs = std::filesystem;
    fs::create_directories(root + "/Artist/Album");
    fs::create_directories(root + "/Artist/Live");
    fs::create_directories(root + "/Mp3");
    const std::string album = root + "/Artist/Album";
    for (int i = 1; i <= 2; ++i) {
      const std::string wav = album + "/t" + std::to_string(i) + ".wav";
      run("sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 1 sine " + std::to_string(300 * i) + " vol 0.3");
      run("flac -s -f --delete-input-file -T TITLE=Song" + std::to_string(i) +
          " -T ARTIST=Artist -T ALBUMARTIST=Artist -T ALBUM=Album -T GENRE=Rock -T DATE=2001 -T TRACKNUMBER=" +
          std::to_string(i) + " -T COMPOSER=Writer '" + wav + "' -o '" + album + "/0" + std::to_string(i) + ".flac'");
    }
    // Only its path and name matter: the scan records it as the folder's cover, and hasArt stays
    // false.
    writeText(album + "/cover.jpg", "\xff\xd8\xff\xe0 not a real picture");
    // A live album: one image and its cue sheet.
    const std::string live = root + "/Artist/Live";
    // 6 s at 48000 Hz is 288000 frames. INDEX 00:02:00 and 00:04:00 fall at frames 96000 and
    // 192000, which are the bounds checked for track 2.
    run("sox -n -r 48000 -b 24 -c 2 '" + live + "/live.wav' synth 6 sine 500 vol 0.3");
    writeText(live + "/live.cue",
              "PERFORMER \"Artist\"\nTITLE \"Live Album\"\nREM DATE 1999\nREM GENRE Jazz\n"
              "FILE \"live.wav\" WAVE\n"
              "  TRACK 01 AUDIO\n    TITLE \"Intro\"\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    TITLE \"Middle\"\n    INDEX 01 00:02:00\n"
              "  TRACK 03 AUDIO\n    TITLE \"End\"\n    PERFORMER \"Guest\"\n    INDEX 01 00:04:00\n");
    run("sox -n -r 44100 -b 16 -c 2 -t wav - synth 2 sine 700 vol 0.3 | lame --quiet -b 128 --tt 'Mp3 Song' "
        "--ta 'Someone' --tl 'Singles' --tn 7 - '" +
        root + "/Mp3/song.mp3'");
    writeText(root + "/Mp3/broken.flac", "this is not audio at all");
    writeText(root + "/Mp3/list.m3u8", "#EXTM3U\nsong.mp3\n");
    writeText(root + "/Mp3/notes.txt", "not listed");
  }

 private:
  std::string root_;
};

// Keys are paths relative to root, e.g. root + "/Mp3/song.mp3" gives "Mp3/song.mp3". std::map
// sorts them, so the name lists built from it come out in lexicographic order.
std::map<std::string, Song> byFile(LibraryDatabase& db, const std::string& root) {
  std::map<std::string, Song> out;
  for (Song& s : db.songsUnder(root)) out.emplace(s.file.substr(root.size() + 1), std::move(s));
  return out;
}

class LibraryScan : public ::testing::Test {
 protected:
  // The harness runs the player logic on a virtual driver with a fast clock; it serves as the
  // probe and as the place any player error would show up.
  LibraryScan() : harness_("[Quelda Virtual Driver]\nclock = fast\n") {}
  void SetUp() override {
    root_ = std::filesystem::canonical(dir_.path()).string() + "/music";
    MusicTree tree(root_);
    std::string message;
    ASSERT_TRUE(db_.open(dir_.file("library.db"), message)) << message;
  }
  // On a failed read the reason becomes "error <code>", which unreadable() later returns beside
  // the file.
  Scanner::Probe probe() {
    return [this](const std::string& path, audioInfo_t& format, audioTagInfo_t& tags, std::string& why) {
      std::uint32_t code = 0;
      const bool read = harness_.logic().readTagsQuietly(path, tags, format, code);
      if (!read) why = "error " + std::to_string(code);
      return read;
    };
  }
  // Each call scans the one music root with a fresh, unset cancel flag; full asks for a full
  // rescan.
  ScanResult scan(bool full = false) {
    std::atomic<bool> cancel{false};
    return Scanner::scan(db_, {root_}, full, probe(), cancel, {});
  }

  fixtures::TempDir dir_;
  logictest::LogicHarness harness_;
  std::string root_;
  LibraryDatabase db_;
};

TEST_F(LibraryScan, ReadsTagsFormatsCueTracksAndKeepsUnreadableFilesOut) {
  const ScanResult r = scan();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.changed);
  const auto songs = byFile(db_, root_);
  std::vector<std::string> names;
  for (const auto& [name, s] : songs) names.push_back(name);
  // The cue sheet's image is listed as its tracks only.
  const std::vector<std::string> expected = {"Artist/Album/01.flac",           "Artist/Album/02.flac",
                                             "Artist/Live/live.cue/track0001", "Artist/Live/live.cue/track0002",
                                             "Artist/Live/live.cue/track0003", "Mp3/song.mp3"};
  EXPECT_EQ(names, expected);

  const Song& flac = songs.at("Artist/Album/02.flac");
  EXPECT_EQ(flac.title, "Song2");
  EXPECT_EQ(flac.artist, "Artist");
  EXPECT_EQ(flac.albumArtist, "Artist");
  EXPECT_EQ(flac.album, "Album");
  EXPECT_EQ(flac.genre, "Rock");
  EXPECT_EQ(flac.date, "2001");
  EXPECT_EQ(flac.composer, "Writer");
  EXPECT_EQ(flac.track, 2);
  EXPECT_EQ(flac.rate, 44100U);
  EXPECT_EQ(flac.bits, 16);
  EXPECT_EQ(flac.channels, 2);
  EXPECT_EQ(flac.format, "flac");
  EXPECT_NEAR(flac.duration, 1.0, 0.01);
  EXPECT_EQ(flac.cover, root_ + "/Artist/Album/cover.jpg");
  EXPECT_FALSE(flac.hasArt);

  const Song& middle = songs.at("Artist/Live/live.cue/track0002");
  EXPECT_EQ(middle.title, "Middle");
  EXPECT_EQ(middle.artist, "Artist");
  EXPECT_EQ(middle.album, "Live Album");
  EXPECT_EQ(middle.albumArtist, "Artist");
  EXPECT_EQ(middle.date, "1999");
  EXPECT_EQ(middle.genre, "Jazz");
  EXPECT_EQ(middle.track, 2);
  EXPECT_EQ(middle.audio, root_ + "/Artist/Live/live.wav");
  EXPECT_EQ(middle.folder, root_ + "/Artist/Live");
  // 2 s × 48000 Hz is 96000; the end is track 3's index at 4 s, 192000.
  EXPECT_EQ(middle.firstFrame, 96000U);
  EXPECT_EQ(middle.endFrame, 192000U);
  EXPECT_NEAR(middle.duration, 2.0, 1e-9);
  EXPECT_EQ(middle.rate, 48000U);
  EXPECT_EQ(middle.bits, 24);
  EXPECT_EQ(songs.at("Artist/Live/live.cue/track0003").artist, "Guest");
  // The Live folder holds no cover image, so its tracks have none.
  EXPECT_TRUE(songs.at("Artist/Live/live.cue/track0003").cover.empty());

  const Song& mp3 = songs.at("Mp3/song.mp3");
  EXPECT_EQ(mp3.title, "Mp3 Song");
  EXPECT_EQ(mp3.album, "Singles");
  EXPECT_EQ(mp3.track, 7);
  EXPECT_NEAR(mp3.duration, 2.0, 0.05);

  // Only broken.flac fails; its reason is not "error 0", so a real code came through from the
  // probe.
  const auto bad = db_.unreadable();
  ASSERT_EQ(bad.size(), 1U);
  EXPECT_EQ(bad[0].first, root_ + "/Mp3/broken.flac");
  EXPECT_NE(bad[0].second, "error 0");
  // A file the library cannot read is its business: the player shows no error for it.
  harness_.pumpFor(50);
  EXPECT_TRUE(harness_.errors().empty());
  EXPECT_EQ(db_.playlistsIn(root_ + "/Mp3"), std::vector<std::string>{root_ + "/Mp3/list.m3u8"});
  const auto folders = db_.subfolders(root_ + "/Artist");
  // Album and Live, with Album first.
  ASSERT_EQ(folders.size(), 2U);
  EXPECT_EQ(folders[0].first, root_ + "/Artist/Album");
  EXPECT_GT(db_.stats().updated, 0);
}

TEST_F(LibraryScan, RescanReadsOnlyWhatChangedAndRemovesWhatIsGone) {
  ASSERT_TRUE(scan().ok);
  const ScanResult same = scan();
  ASSERT_TRUE(same.ok);
  EXPECT_FALSE(same.changed);
  EXPECT_EQ(same.filesRead, 0U);
  EXPECT_EQ(same.filesSeen, 7U);  // 2 flac, cue, wav, mp3, broken, m3u8 (not the .txt nor the .jpg)

  // One folder touched: a tag rewritten, a file removed.
  namespace fs = std::filesystem;
  const std::string album = root_ + "/Artist/Album";
  // Rewriting a tag changes the file, so only it is read again, and the deleted 02.flac counts as
  // one removal.
  run("metaflac --remove-tag=TITLE --set-tag=TITLE=Renamed '" + album + "/01.flac'");
  fs::remove(album + "/02.flac");
  const ScanResult changed = scan();
  ASSERT_TRUE(changed.ok);
  EXPECT_TRUE(changed.changed);
  EXPECT_EQ(changed.filesRead, 1U);
  EXPECT_EQ(changed.removed, 1U);
  auto songs = byFile(db_, root_);
  EXPECT_EQ(songs.at("Artist/Album/01.flac").title, "Renamed");
  EXPECT_EQ(songs.count("Artist/Album/02.flac"), 0U);

  // The cue sheet removed: its image is listed as itself; a whole folder removed.
  fs::remove(root_ + "/Artist/Live/live.cue");
  fs::remove_all(root_ + "/Mp3");
  const ScanResult again = scan();
  ASSERT_TRUE(again.ok);
  songs = byFile(db_, root_);
  std::vector<std::string> names;
  for (const auto& [name, s] : songs) names.push_back(name);
  // Without its sheet, live.wav is listed as a song of its own; with Mp3 gone, broken.flac leaves
  // the unreadable list, and Artist is the only folder left under the root.
  EXPECT_EQ(names, (std::vector<std::string>{"Artist/Album/01.flac", "Artist/Live/live.wav"}));
  EXPECT_TRUE(db_.unreadable().empty());
  EXPECT_TRUE(db_.subfolders(root_).size() == 1U);
  EXPECT_EQ(scan().filesRead, 0U);
}

TEST_F(LibraryScan, RunsInTheBackgroundWithProgressAndCanBeCancelled) {
  // The Scanner opens its own connection to the same file; start returns at once, and the done
  // callback sets the result under the lock and wakes the wait, which gives up after 30 seconds.
  Scanner scanner(dir_.file("library.db"), probe());
  std::mutex lock;
  std::condition_variable cv;
  std::optional<ScanResult> done;
  std::size_t lastSeen = 0;
  ASSERT_TRUE(scanner.start(
      {root_}, false, [&](const library::ScanProgress& p) { lastSeen = p.filesSeen; },
      [&](const ScanResult& r) {
        std::lock_guard<std::mutex> g(lock);
        done = r;
        cv.notify_all();
      }));
  {
    std::unique_lock<std::mutex> g(lock);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(30), [&] { return done.has_value(); }));
  }
  ASSERT_TRUE(done->ok) << done->error;
  EXPECT_EQ(lastSeen, 7U);
  // Waits for the background scan to finish before db_ is read.
  scanner.wait();
  // 2 FLACs, 3 cue tracks and the MP3.
  EXPECT_EQ(db_.stats().songs, 6);

  // Cancelled before it starts walking: nothing changes, the result says so.
  std::atomic<bool> cancel{true};
  // The flag is already set, so even a full scan reports cancelled, reads nothing and leaves the 6
  // songs.
  const ScanResult stopped = Scanner::scan(db_, {root_}, true, probe(), cancel, {});
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_EQ(stopped.filesRead, 0U);
  EXPECT_EQ(db_.stats().songs, 6);
}

// 60 folders × 40 one-byte .flac files make 2400 unreadable files. A forked child repeats full
// scans forever and is killed with SIGKILL once it has committed some rewritten rows. The database
// must then open with no message, pass integrity_check, still list each file once, and need no
// reads on the next scan.
TEST(LibraryScanKill, KillDuringAScanLeavesTheDatabaseWholeAndEveryFileListedOnce) {
  fixtures::TempDir dir;
  const std::string root = std::filesystem::canonical(dir.path()).string() + "/music";
  constexpr int kFolders = 60;
  constexpr int kFiles = 40;
  for (int f = 0; f < kFolders; ++f) {
    const std::string folder = root + "/f" + std::to_string(f);
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kFiles; ++i) writeText(folder + "/" + std::to_string(i) + ".flac", "x");
  }
  const std::string path = dir.file("library.db");
  // The first scan, in full; each file is kept out as unreadable (no decoder is asked).
  {
    LibraryDatabase db;
    std::string m;
    ASSERT_TRUE(db.open(path, m));
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(Scanner::scan(db, {root}, true, nullptr, cancel, {}).ok);
    ASSERT_EQ(db.unreadable().size(), static_cast<std::size_t>(kFolders * kFiles));
  }
  // A second program rescans everything and is killed in the middle.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child loops until killed; a failed open exits with 3, which WIFSIGNALED below would
  // reject.
  if (child == 0) {
    LibraryDatabase db;
    std::string m;
    if (!db.open(path, m)) _exit(3);
    std::atomic<bool> cancel{false};
    for (;;) Scanner::scan(db, {root}, true, nullptr, cancel, {});
  }
  // Wait until it has committed some of its writes, then kill it.
  {
    LibraryDatabase watch;
    std::string m;
    ASSERT_TRUE(watch.open(path, m));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      // Rewritten rows take new row ids past the first scan's.
      library::Statement s(watch.handle(), "SELECT count(*) FROM files WHERE rowid > ?1");
      // 2400 + 200 = 2600: only rows written after the first scan have ids above this.
      s.bind(1, static_cast<std::int64_t>(kFolders * kFiles + 200));
      if (s.step() && s.integer(0) > 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // The child ended by the signal, not by exiting.
  ASSERT_TRUE(WIFSIGNALED(status));

  LibraryDatabase db;
  std::string message;
  ASSERT_TRUE(db.open(path, message)) << message;
  EXPECT_TRUE(message.empty()) << message;
  library::Statement check(db.handle(), "PRAGMA integrity_check");
  ASSERT_TRUE(check.step());
  EXPECT_EQ(check.text(0), "ok");
  // Every file is there exactly once: no folder half written.
  EXPECT_EQ(db.unreadable().size(), static_cast<std::size_t>(kFolders * kFiles));
  std::atomic<bool> cancel{false};
  const ScanResult after = Scanner::scan(db, {root}, false, nullptr, cancel, {});
  EXPECT_TRUE(after.ok);
  EXPECT_EQ(after.filesRead, 0U);
}

}  // namespace
