// SPDX-License-Identifier: GPL-3.0-or-later
// Entries are listed at once and their files read on a worker thread while
// the player runs: playback, edits and the rows' lengths meet under load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

#include "LogicHarness.h"
#include "logic/PlayState.h"

namespace {

using namespace logictest;
using Kind = PostedListener::Message::Kind;
using History = std::vector<PostedListener::Message>;
using Parsed = std::vector<std::pair<int, TrackInfo>>;

const char* kFast = "[Quelda Virtual Driver]\nclock = fast\n";
// Gapless joins need the preload answered before the track ends: real time.
const char* kRealTime = "[Quelda Virtual Driver]\n";
constexpr const char* kVirtual = "Quelda Virtual Driver";

// A playlist file naming `count` entries, alternating two files of
// different lengths (0.1 s and 0.2 s), without stored lengths or titles.
struct BigList {
  std::string shortFile;
  std::string longFile;
  std::string playlist;
  int count = 0;

  BigList(LogicHarness& h, int n) : count(n) {
    shortFile = h.wave("short.wav", 44100, 2, 4410, 1);
    longFile = h.wave("long.wav", 44100, 2, 8820, 2);
    playlist = h.dir().file("big.ppl");
    std::ofstream out(playlist, std::ios::binary);
    for (int i = 0; i < n; ++i) out << '"' << (i % 2 == 0 ? shortFile : longFile) << "\",\"\",\"\",0\r\n";
  }
  double lengthOf(const std::string& path) const { return path == shortFile ? 0.1 : 0.2; }
};

// Takes every TracksParsed report until the logic says each entry is read;
// returns the lengths by index as the last report gave them.
bool collectUntilAllRead(LogicHarness& h, std::map<int, TrackInfo>& rows, int timeoutMs = 60000) {
  bool all = false;
  std::size_t seen = 0;
  const bool done = h.pumpUntil(
      [&](const History& history) {
        for (; seen < history.size(); ++seen) {
          if (history[seen].kind != Kind::TracksParsed) continue;
          Parsed parsed;
          all = h.logic().takeParsedTracks(parsed);
          for (auto& [index, info] : parsed) rows[index] = std::move(info);
        }
        return all;
      },
      timeoutMs);
  return done && all;
}

TEST(BackgroundParse, PlaysAnEntryAtOnceWhileTheRestAreStillBeingRead) {
  LogicHarness h(kFast);
  const BigList list(h, 4000);
  h.logic().setConfig(kVirtual, false, DsdOutput::Dop, 0);
  const auto out = h.add({list.playlist});
  ASSERT_EQ(out.size(), 4000u);
  // Listed from their names: nothing read yet, no length to show.
  EXPECT_TRUE(std::none_of(out.begin(), out.end(), [](const TrackInfo& t) { return t.parsed; }));
  EXPECT_EQ(out[3999].duration, 0.0);

  // The last entry: the worker, going in order, is far from it.
  ASSERT_TRUE(h.logic().play(3999));
  Parsed parsed;
  EXPECT_FALSE(h.logic().takeParsedTracks(parsed)) << "every entry was read before playback started";
  const auto last = std::find_if(parsed.begin(), parsed.end(), [](const auto& p) { return p.first == 3999; });
  ASSERT_NE(last, parsed.end()) << "the entry started was not read on demand";
  EXPECT_DOUBLE_EQ(last->second.duration, 0.2);
  ASSERT_TRUE(h.pumpUntil([](const History& m) {
    return std::any_of(m.begin(), m.end(), [](const auto& x) { return isState(x, PlayState::Playing, 3999); });
  }));

  std::map<int, TrackInfo> rows;
  ASSERT_TRUE(collectUntilAllRead(h, rows));
  for (const auto& [index, info] : parsed) rows[index] = info;
  ASSERT_EQ(rows.size(), 4000u);
  for (const auto& [index, info] : rows) {
    ASSERT_NEAR(info.duration, index % 2 == 0 ? 0.1 : 0.2, 1e-9) << "entry " << index;
    ASSERT_EQ(info.format.sampleRate, 44100u) << "entry " << index;
  }
  EXPECT_TRUE(h.errors().empty());
}

// Edits while the worker runs: every entry ends up read with the length of
// its own file, and the window's copy (getTracks after each edit, then the
// rows taken) agrees with the logic's.
TEST(BackgroundParse, RemovingAndMovingEntriesDuringTheReadKeepsResultsOnTheirEntries) {
  LogicHarness h(kFast);
  const BigList list(h, 3000);
  std::vector<TrackInfo> shown = h.add({list.playlist});
  ASSERT_EQ(shown.size(), 3000u);
  std::vector<TrackInfo> out;
  for (int round = 0; round < 20; ++round) {
    std::vector<int> some;
    for (int i = round; i < static_cast<int>(shown.size()); i += 97) some.push_back(i);
    if (round % 2 == 0) {
      ASSERT_TRUE(h.logic().removeTracks(out, some));
    } else {
      ASSERT_TRUE(h.logic().moveTracks(out, some, round));
    }
    shown = out;
    Parsed parsed;
    h.logic().takeParsedTracks(parsed);
    for (auto& [index, info] : parsed) shown[static_cast<std::size_t>(index)] = info;
  }
  std::map<int, TrackInfo> rows;
  ASSERT_TRUE(collectUntilAllRead(h, rows));
  for (auto& [index, info] : rows) {
    ASSERT_LT(static_cast<std::size_t>(index), shown.size());
    ASSERT_EQ(info.id, shown[static_cast<std::size_t>(index)].id) << "row " << index << " took another entry's read";
    shown[static_cast<std::size_t>(index)] = info;
  }
  // An edit that changes nothing hands back the list as the logic holds it.
  std::vector<TrackInfo> final;
  ASSERT_TRUE(h.logic().removeTracks(final, {}));
  ASSERT_EQ(final.size(), shown.size());
  for (std::size_t i = 0; i < final.size(); ++i) {
    ASSERT_EQ(final[i].id, shown[i].id) << i;
    ASSERT_TRUE(final[i].parsed) << i;
    ASSERT_NEAR(final[i].duration, list.lengthOf(final[i].path), 1e-9) << i;
    ASSERT_NEAR(shown[i].duration, final[i].duration, 1e-9) << i;
  }
}

// A file that only turns out unreadable when the worker reaches it: no error
// while reading (nothing is playing it), marked, then shown under its own
// name and passed over when playback gets there.
TEST(BackgroundParse, AnEntryFoundUnreadableLaterIsMarkedAndSkippedWithItsError) {
  // The bad entry named directly (a damaged file), or by a playlist line
  // naming a file that is not there: either is listed, found out when read.
  for (const bool viaPlaylist : {false, true}) {
    SCOPED_TRACE(viaPlaylist ? "playlist line, missing file" : "damaged file");
    LogicHarness h(kRealTime);
    const std::string a = h.wave("a.wav", 44100, 2, 13230, 1);
    const std::string bad = h.dir().file("bad.wav");
    const std::string c = h.wave("c.wav", 44100, 2, 4410, 3);
    std::vector<std::string> inputs{a, bad, c};
    if (viaPlaylist) {
      const std::string list = h.dir().file("list.ppl");
      std::ofstream(list, std::ios::binary)
          << "\"a.wav\",\"\",\"\",0\r\n\"bad.wav\",\"\",\"\",0\r\n\"c.wav\",\"\",\"\",0\r\n";
      inputs = {list};
    } else {
      const std::string junk = "RIFF....WAVEjunkjunkjunk";
      fixtures::writeFile(bad, {junk.begin(), junk.end()});
    }
    const auto out = h.add(inputs);
    ASSERT_EQ(out.size(), 3u) << "an unreadable file is listed, not dropped";
    EXPECT_EQ(out[1].path, bad);

    std::map<int, TrackInfo> rows;
    ASSERT_TRUE(collectUntilAllRead(h, rows, 20000));
    EXPECT_TRUE(h.errors().empty()) << "the background read reported an error";
    ASSERT_EQ(rows.count(1), 1u);
    EXPECT_TRUE(rows[1].pendingError);
    EXPECT_NE(rows[1].errorCode, 0u);
    EXPECT_FALSE(rows[0].pendingError);
    EXPECT_FALSE(rows[2].pendingError);

    h.logic().setConfig(kVirtual, false, DsdOutput::Dop, 0);
    ASSERT_TRUE(h.logic().play(0));
    ASSERT_TRUE(h.pumpUntil([](const History& m) {
      return std::any_of(m.begin(), m.end(), [](const auto& x) { return isState(x, PlayState::Started, 2); });
    }));
    ASSERT_EQ(h.errors().size(), 1u);
    EXPECT_EQ(h.errorPaths()[0], bad);
    EXPECT_TRUE(h.logic().isSkipped(1));
    EXPECT_FALSE(std::any_of(h.history().begin(), h.history().end(), [](const auto& m) {
      return isState(m, PlayState::Playing, 1) || isState(m, PlayState::Started, 1);
    }));
  }
}

// A folder holding a FLAC album with its cue sheet embedded (by metaflac, as
// taggers do): listed at once as the one file, then replaced in place by the
// sheet's tracks, with the listener told, and every row read after.
TEST(BackgroundParse, AFlacInAFolderBecomesItsEmbeddedSheetsTracks) {
  LogicHarness h(kFast);
  const std::string folder = h.dir().file("album");
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  h.wave("album/a.wav", 44100, 2, 4410, 1);
  const std::string source = h.wave("src.wav", 44100, 2, 66150, 2);
  {
    std::ofstream cue(h.dir().file("sheet.cue"));
    cue << "FILE \"src.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n    INDEX 01 00:00:30\n  TRACK 03 AUDIO\n    INDEX 01 00:01:00\n";
  }
  const std::string flac = folder + "/b.flac";
  ASSERT_EQ(std::system(("flac -s -f -o '" + flac + "' '" + source + "' && metaflac --import-cuesheet-from='" +
                         h.dir().file("sheet.cue") + "' '" + flac + "'")
                            .c_str()),
            0);
  h.wave("album/c.wav", 44100, 2, 4410, 3);

  const auto out = h.add({folder});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].path, flac);
  EXPECT_EQ(out[1].endFrame, 0u) << "the file was probed while being added";

  std::map<int, TrackInfo> rows;
  ASSERT_TRUE(collectUntilAllRead(h, rows));
  ASSERT_TRUE(h.pumpUntil([](const History& m) {
    return std::any_of(m.begin(), m.end(), [](const auto& x) { return x.kind == Kind::PlaylistChanged; });
  }));
  std::vector<TrackInfo> list;
  ASSERT_TRUE(h.logic().getPlaylist(list));
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].path, folder + "/a.wav");
  EXPECT_EQ(list[4].path, folder + "/c.wav");
  // CD positions 0, 30 and 75 (1/75 s) at 588 frames each, the last to the
  // end; the background read keeps each track's length to its range.
  const std::uint64_t bounds[] = {0, 30 * 588, 75 * 588, 66150};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const TrackInfo& t = list[static_cast<std::size_t>(1 + k)];
    EXPECT_EQ(t.path, flac);
    EXPECT_EQ(t.firstFrame, bounds[k]);
    EXPECT_EQ(t.endFrame, bounds[k + 1]);
    EXPECT_NEAR(t.duration, static_cast<double>(bounds[k + 1] - bounds[k]) / 44100.0, 1e-9);
  }
  EXPECT_TRUE(std::all_of(list.begin(), list.end(), [](const TrackInfo& t) { return t.parsed; }));
  EXPECT_TRUE(h.errors().empty());
}

}  // namespace
