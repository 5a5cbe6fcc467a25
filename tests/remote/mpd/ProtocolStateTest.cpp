// SPDX-License-Identifier: GPL-3.0-or-later
// The protocol's view of the player: song ids and queue versions, music
// folder confinement, and who holds a port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fixtures/TempDir.h"
#include "remote/mpd/MusicFolder.h"
#include "remote/mpd/PortHolder.h"
#include "remote/mpd/QueueModel.h"

namespace {

// The model numbers songs from its own counter, not from this byte: in the insertion test, entries
// 7 and 8 get ids 3 and 4.
TrackInfo entry(unsigned char id, const std::string& path) {
  TrackInfo t;
  t.id.bytes[0] = id;
  t.path = path;
  return t;
}

std::vector<int> ids(const mpd::QueueModel& q) {
  std::vector<int> out;
  for (const auto& s : q.songs()) out.push_back(s.id);
  return out;
}

TEST(MpdQueueModel, KeepsIdsForAnEntrysLifeAndMarksWhatChanged) {
  mpd::QueueModel q;
  const auto v0 = q.version();
  // Starting from empty, update reports a change and numbers the songs 1, 2, 3.
  EXPECT_TRUE(q.update({entry(1, "a"), entry(2, "b"), entry(3, "c")}));
  const auto v1 = q.version();
  EXPECT_GT(v1, v0);
  EXPECT_EQ(ids(q), (std::vector<int>{1, 2, 3}));
  // The same entries again make update return false, and the version must stay at v1.
  EXPECT_FALSE(q.update({entry(1, "a"), entry(2, "b"), entry(3, "c")}));
  EXPECT_EQ(q.version(), v1);

  // c moves to the front, b goes, d arrives: ids follow entries, never reused.
  EXPECT_TRUE(q.update({entry(3, "c"), entry(1, "a"), entry(4, "d")}));
  const auto v2 = q.version();
  EXPECT_EQ(ids(q), (std::vector<int>{3, 1, 4}));
  // -1 marks an id that is gone, and also an index past the three songs.
  EXPECT_EQ(q.positionOfId(2), -1);
  EXPECT_EQ(q.positionOfId(4), 2);
  EXPECT_EQ(q.idAt(3), -1);
  // Every song counts as changed at v2: c moved from 2 to 0, a moved from 0 to 1, and d is new.
  for (const auto& s : q.songs()) EXPECT_EQ(s.changedAt, v2) << s.id;

  // A title read in the background changes that entry only.
  auto named = entry(1, "a");
  named.title = "Song";
  EXPECT_TRUE(q.update({entry(3, "c"), named, entry(4, "d")}));
  // Only the entry whose title changed gets the new version, and its neighbours keep v2.
  EXPECT_EQ(q.songs()[0].changedAt, v2);
  EXPECT_EQ(q.songs()[1].changedAt, q.version());
  EXPECT_EQ(q.songs()[2].changedAt, v2);

  // An entry removed and the same file added again is a new song.
  EXPECT_TRUE(q.update({entry(3, "c"), named}));
  // d left with id 4, so the same path arriving again gets the next id, 5, and 4 is not reused.
  EXPECT_TRUE(q.update({entry(3, "c"), named, entry(5, "d")}));
  EXPECT_EQ(q.idAt(2), 5);
}

TEST(MpdQueueModel, InsertsAndRereadsEntriesWithoutTheWholeList) {
  mpd::QueueModel q;
  q.update({entry(1, "a"), entry(2, "b")});
  const auto before = q.version();
  // Two entries inserted at index 1 get the next ids, 3 and 4, and push b from position 1 to 3, so
  // b counts as changed with them.
  q.inserted(1, {entry(7, "x"), entry(8, "y")});
  EXPECT_EQ(ids(q), (std::vector<int>{1, 3, 4, 2}));
  EXPECT_EQ(q.positionOfId(2), 3);
  EXPECT_EQ(q.songs()[0].changedAt, before);  // in front of the insertion: not moved
  for (int i = 1; i < 4; ++i) EXPECT_EQ(q.songs()[static_cast<std::size_t>(i)].changedAt, q.version());
  // The same list read whole is no change.
  EXPECT_FALSE(q.update({entry(1, "a"), entry(7, "x"), entry(8, "y"), entry(2, "b")}));

  auto read = entry(8, "y");
  read.duration = 3.5;
  const auto v = q.version();
  // updated takes index and entry pairs; index 2 holds entry 8, so its duration is replaced and
  // only that song's changedAt moves past v.
  EXPECT_TRUE(q.updated({{2, read}}));
  EXPECT_GT(q.version(), v);
  EXPECT_EQ(q.songs()[2].track.duration, 3.5);
  EXPECT_EQ(q.songs()[1].changedAt, v);
  // An index that no longer holds the entry changes nothing.
  read.duration = 9;
  // Index 1 holds entry 7, not 8, so the pair is ignored and updated returns false.
  EXPECT_FALSE(q.updated({{1, read}}));
  EXPECT_EQ(q.songs()[2].track.duration, 3.5);
}

class MpdMusicFolder : public ::testing::Test {
 protected:
  // Builds a file inside music, a file outside it, and three links under music: one to each file
  // and one to the outside directory.
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::create_directories(dir.file("music/album"));
    fs::create_directories(dir.file("outside"));
    for (const char* f : {"music/album/a.flac", "outside/b.flac"}) std::ofstream(dir.file(f)) << "x";
    fs::create_symlink(dir.file("outside/b.flac"), dir.file("music/out.flac"));
    fs::create_symlink(dir.file("music/album/a.flac"), dir.file("music/in.flac"));
    fs::create_symlink(dir.file("outside"), dir.file("music/outdir"));
  }
  fixtures::TempDir dir;
};

TEST_F(MpdMusicFolder, ConfinesRelativeUrisAndTrustsOnlyLocalClientsWithAbsolutePaths) {
  // false keeps links from leading out of the folder, while the linked folder below passes true.
  const mpd::MusicFolder music(dir.file("music"), false);
  const std::string inside = std::filesystem::canonical(dir.file("music/album/a.flac")).string();
  const std::string outside = std::filesystem::canonical(dir.file("outside/b.flac")).string();
  struct Case {
    std::string uri;
    bool trusted;
    std::optional<mpd::AckCode> error;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"album/a.flac", false, std::nullopt, inside},
      {"in.flac", false, std::nullopt, inside},
      {"album", false, std::nullopt, std::filesystem::path(inside).parent_path().string()},
      {"", false, std::nullopt, std::filesystem::canonical(dir.file("music")).string()},
      {"../outside/b.flac", false, mpd::AckCode::Permission, ""},
      {"album/../../outside/b.flac", true, mpd::AckCode::Permission, ""},
      {"out.flac", true, mpd::AckCode::Permission, ""},
      {"album/missing.flac", false, mpd::AckCode::NoExist, ""},
      {"outdir/b.flac", false, mpd::AckCode::Permission, ""},
      {"album/./a.flac", false, std::nullopt, inside},
      {outside, false, mpd::AckCode::Permission, ""},
      {"file://" + outside, false, mpd::AckCode::Permission, ""},
      {outside, true, std::nullopt, outside},
      {"file://" + outside, true, std::nullopt, outside},
      {"file://relative", true, mpd::AckCode::Arg, ""},
      {"http://host/x.flac", true, mpd::AckCode::NoExist, ""},
  };
  // resolveFile answers as resolve does, the first time a folder is named and
  // after it was listed; only plain files are called regular.
  mpd::MusicFolder::FolderCache folders;
  // Round 0 calls resolve, and rounds 1 to 3 share one FolderCache; resolveFile first sees each
  // folder uncached, then cached, and must agree with resolve every time.
  for (const int round : {0, 1, 2, 3}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.uri + (c.trusted ? " (trusted)" : "") + " round " + std::to_string(round));
      std::string path;
      bool regular = false;
      const mpd::Result r = round == 0 ? music.resolve(c.uri, c.trusted, path)
                                       : music.resolveFile(c.uri, c.trusted, folders, path, regular);
      // A Result holds a value only on failure; on success the resolved path is in path.
      ASSERT_EQ(r.has_value(), c.error.has_value()) << (r ? r->message : path);
      if (r) {
        EXPECT_EQ(r->code, *c.error);
      } else {
        EXPECT_EQ(path, c.path);
        if (round > 0) {
          // regular must match the filesystem: true for a.flac, false for album and for the folder
          // root.
          EXPECT_EQ(regular, std::filesystem::is_regular_file(path));
        }
      }
    }
  }
  EXPECT_TRUE(folders.at("album").listed);
  // uriOf turns a canonical path inside the folder into its relative URI and leaves a path outside
  // unchanged.
  EXPECT_EQ(music.uriOf(inside), "album/a.flac");
  EXPECT_EQ(music.uriOf(outside), outside);

  // A setting lets links point out of the folder; ".." still never does.
  const mpd::MusicFolder linked(dir.file("music"), true);
  std::string path;
  // resolve returns no error here and fills path with the link's outside target.
  EXPECT_FALSE(linked.resolve("out.flac", false, path));
  EXPECT_EQ(path, outside);
  EXPECT_TRUE(linked.resolve("../outside/b.flac", false, path));

  // With no folder set, a relative URI is reported as NoExist.
  const mpd::MusicFolder none("", false);
  const auto r = none.resolve("album/a.flac", false, path);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->code, mpd::AckCode::NoExist);
}

TEST(MpdPortHolder, NamesTheProcessListeningOnThePort) {
  fixtures::TempDir dir;
  namespace fs = std::filesystem;
  // portHolder reads a proc-like tree rooted at its second argument: the TCP tables under net,
  // plus each process directory's fd links and comm.
  fs::create_directories(dir.file("net"));
  fs::create_directories(dir.file("4242/fd"));
  fs::create_directories(dir.file("self/fd"));
  const std::string header =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n";
  // Port 6600 (0x19C8) listening (0A) with inode 777; port 6601 only connected (01).
  std::ofstream(dir.file("net/tcp")) << header
                                     << "   0: 0100007F:19C8 00000000:0000 0A 00000000:00000000 00:00000000 "
                                        "00000000  1000        0 777 1 0 100 0 0 10 0\n"
                                     << "   1: 0100007F:19C9 0100007F:9C40 01 00000000:00000000 00:00000000 "
                                        "00000000  1000        0 778 1 0 100 0 0 10 0\n";
  std::ofstream(dir.file("net/tcp6")) << header;
  // A listening row's inode is matched against links of the form socket:[inode]; 778 belongs only
  // to the connected row.
  fs::create_symlink("socket:[777]", dir.file("4242/fd/5"));
  fs::create_symlink("socket:[778]", dir.file("self/fd/5"));
  std::ofstream(dir.file("4242/comm")) << "mpd\n";
  // The answer is the comm without its newline, followed by the pid; a port that is only
  // connected, or absent, gives an empty string.
  EXPECT_EQ(mpd::portHolder(6600, dir.path()), "mpd (pid 4242)");
  EXPECT_EQ(mpd::portHolder(6601, dir.path()), "");
  EXPECT_EQ(mpd::portHolder(6602, dir.path()), "");
}

}  // namespace
