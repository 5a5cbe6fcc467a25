// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "PlayListTestEntries.h"
#include "logic/PlayState.h"
#include "logic/TrackIdSequence.h"

namespace {

using namespace logictest;

// current is the index made current before the removal. after lists the titles left, and
// current_after is the title of the new current entry, or "-" when there is none.
struct RemoveCase {
  const char* name;
  int current;
  std::vector<int> remove;
  const char* after;
  const char* current_after;
};

// Trace for "before the current": current is index 3 (T3), and removing index 0 shifts T3 to index
// 2 while it stays current. When the current entry itself goes, the next entry in order takes
// over. When nothing follows it, no entry is current.
TEST(PlayListEdit, RemoveKeepsOrMovesOnTheCurrentEntry) {
  const RemoveCase cases[] = {
      {"before the current", 3, {0}, "T1 T2 T3 T4", "T3"},
      {"the current: next in order takes over", 2, {2}, "T0 T1 T3 T4", "T3"},
      {"the current and its successor", 2, {2, 3}, "T0 T1 T4", "T4"},
      {"the last, current: nothing follows", 4, {4}, "T0 T1 T2 T3", "-"},
      {"everything", 1, {0, 1, 2, 3, 4}, "", "-"},
      {"unknown indexes are ignored", 1, {9, -3}, "T0 T1 T2 T3 T4", "T1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayListManager list;
    list.setTracks(entries(5));
    list.setCurrent(c.current);
    // The call reports success and marks the list changed even when every index is unknown and
    // nothing is removed. An empty index list is the only refusal shown here.
    EXPECT_TRUE(list.removeTracks(c.remove));
    EXPECT_EQ(titles(list), c.after);
    EXPECT_EQ(currentTitle(list), c.current_after);
    EXPECT_TRUE(list.isChanged());
  }
  PlayListManager list;
  list.setTracks(entries(2));
  EXPECT_FALSE(list.removeTracks({}));
}

// Insertion goes in front of the given index, and -1 appends at the end.
TEST(PlayListEdit, InsertKeepsTheCurrentEntry) {
  PlayListManager list;
  list.setTracks(entries(3));
  list.setCurrent(1);
  auto added = entries(2);
  added[0].title = "N0";
  added[1].title = "N1";
  ASSERT_TRUE(list.insertTracks(added, 1));
  EXPECT_EQ(titles(list), "T0 N0 N1 T1 T2");
  // The current entry was at 1; two entries inserted in front of it move it to 1 + 2 = 3.
  EXPECT_EQ(list.getCurrentIndex(), 3);
  ASSERT_TRUE(list.insertTracks(added, -1));
  EXPECT_EQ(titles(list), "T0 N0 N1 T1 T2 N0 N1");
  EXPECT_EQ(currentTitle(list), "T1");
  // An index equal to the count is refused: appending is spelled -1 only, and an empty batch is
  // refused too.
  EXPECT_FALSE(list.insertTracks(added, list.getCount()));
  EXPECT_FALSE(list.insertTracks({}, -1));

  PlayListManager empty;
  // On an empty list, index 0 names no entry and is refused, while -1 still appends.
  EXPECT_FALSE(empty.insertTracks(added, 0));
  EXPECT_TRUE(empty.insertTracks(added, -1));
  EXPECT_EQ(empty.getCount(), 2);
}

// before is an index as numbered before the move, with -1 meaning the end. indexes are moved in
// the order given.
struct MoveCase {
  const char* name;
  std::vector<int> indexes;
  int before;
  const char* after;
};

// Trace for "one entry down": T0 is taken out and put in front of T3, giving T1 T2 T0 T3 T4. For
// "to the front", {3, 1} lands as T3 T1 ahead of the rest. A repeated index moves once, an unknown
// one is skipped, and T2 stays current in every case.
TEST(PlayListEdit, MoveKeepsTheCurrentEntry) {
  const MoveCase cases[] = {
      {"one entry down", {0}, 3, "T1 T2 T0 T3 T4"},
      {"to the end in the given order", {4, 0}, -1, "T1 T2 T3 T4 T0"},
      {"to the front in the given order", {3, 1}, 0, "T3 T1 T0 T2 T4"},
      {"an index named twice moves once", {1, 1}, -1, "T0 T2 T3 T4 T1"},
      {"unknown indexes are ignored", {7, 2}, 0, "T2 T0 T1 T3 T4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayListManager list;
    list.setTracks(entries(5));
    list.setCurrent(2);
    ASSERT_TRUE(list.moveTracks(c.indexes, c.before));
    EXPECT_EQ(titles(list), c.after);
    EXPECT_EQ(currentTitle(list), "T2");
  }
  PlayListManager list;
  list.setTracks(entries(3));
  // With three entries, before 3 is refused (only -1 means the end), and so is an empty index
  // list.
  EXPECT_FALSE(list.moveTracks({0}, 3));
  EXPECT_FALSE(list.moveTracks({}, 0));
}

// Shuffle is switched on before the current entry is set. Moving the playing entry to index 0
// renumbers it, and the play order then starts with that new index. The order stays a permutation
// of all six indexes.
TEST(PlayListEdit, MoveWhilePlayingShufflesWithTheCurrentEntryFirst) {
  PlayListManager list;
  list.setTracks(entries(6));
  list.setShuffle(true);
  list.setCurrent(4);
  list.setPlayState(PlayState::Playing);
  ASSERT_TRUE(list.moveTracks({4}, 0));
  EXPECT_EQ(titles(list), "T4 T0 T1 T2 T3 T5");
  EXPECT_EQ(list.playOrder().front(), 0);
  EXPECT_EQ(list.getCurrentIndex(), 0);
  auto order = list.playOrder();
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
}

// Clearing drops every per-entry mark and leaves no current entry, no play order and no next
// entry. It also resets isChanged to false and keeps the repeat mode.
TEST(PlayListEdit, ClearLeavesNoWayToARemovedEntry) {
  PlayListManager list;
  list.setTracks(entries(4));
  list.setRepeatMode(1);
  list.setCurrent(3);
  list.setPendingError(3, true);
  list.setErrorCode(3, 0x82030100);
  ASSERT_TRUE(list.clear());
  EXPECT_EQ(list.getCurrentIndex(), -1);
  EXPECT_TRUE(list.playOrder().empty());
  EXPECT_FALSE(list.hasPendingError(3));
  EXPECT_EQ(list.getErrorCode(3), 0u);
  list.setPendingError(3, true);  // must not write past the list
  EXPECT_EQ(list.getNextIndex(), -1);
  EXPECT_EQ(list.getCurrentTrackPath(), "");
  EXPECT_FALSE(list.isChanged());
  EXPECT_EQ(list.getRepeatMode(), 1);
}

// Changing cdTrack, skip and pendingError on the given copy shows which fields setTracks takes
// over.
TEST(PlayListEdit, CopiesAndLookups) {
  PlayListManager list;
  auto tracks = entries(3);
  tracks[1].cdTrack = 5;
  tracks[1].skip = true;
  tracks[1].pendingError = true;
  list.setTracks(tracks);
  EXPECT_FALSE(list.hasPendingError(1));  // a new item starts without a recorded failure
  EXPECT_EQ(list.getCDTrackNumber(1), 5);
  std::vector<TrackInfo> out;
  list.getTracks(out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].cdTrack, -1);
  EXPECT_TRUE(out[1].skip);
  EXPECT_EQ(out[2].path, "/music/2.wav");
  const TrackId id = idOf(2);
  // Lookup is by id: an unknown id or a null pointer gives -1.
  EXPECT_EQ(list.findByTrackId(&id), 2);
  const TrackId other = idOf(9);
  EXPECT_EQ(list.findByTrackId(&other), -1);
  EXPECT_EQ(list.findByTrackId(nullptr), -1);
  // The extension test looks only at the last path part and ignores case. A dot in a folder name
  // or a name with no dot gives false.
  EXPECT_TRUE(list.isPlaylistFile("/a/b.ppl"));
  EXPECT_TRUE(list.isPlaylistFile("/a/b.PPL"));
  EXPECT_TRUE(list.isPlaylistFile("/a/b.M3u8"));
  EXPECT_FALSE(list.isPlaylistFile("/a.ppl/b"));
  EXPECT_FALSE(list.isPlaylistFile("noext"));
}

// The list stores entries compactly; every field must come back as given,
// and a read that finds no tags must clear the ones shown before.
TEST(PlayListEdit, EntriesGiveBackEveryFieldTheyWereGiven) {
  // A full format block whose duration matches the entry's, used by the case that sets every read
  // field.
  audioInfo_t flac{};
  flac.formatType = 1;
  flac.channels = 2;
  flac.sampleRate = 96000;
  flac.bitsPerSample = 24;
  flac.sampleCount = 123456;
  flac.duration = 1.286;
  struct Case {
    const char* name;
    std::function<void(TrackInfo&)> set;
  };
  const Case cases[] = {
      {"nothing but a path", [](TrackInfo&) {}},
      {"title only", [](TrackInfo& t) { t.title = "Only a title"; }},
      {"artist only", [](TrackInfo& t) { t.artist = "Someone"; }},
      {"long text both",
       [](TrackInfo& t) {
         // A title past 300 bytes ending in a multi-byte sequence checks that long text comes back
         // whole and is not cut inside a character.
         t.title = std::string(300, 't') + "\xe6\x9b\xb2";
         t.artist = "\xe6\xad\x8c\xe6\x89\x8b";
       }},
      {"cue range",
       [](TrackInfo& t) {
         t.firstFrame = 4410037;
         // 8820000000 is above 2^32 (4294967296), so the end frame must survive being stored in
         // more than 32 bits.
         t.endFrame = 8820000000ull;
       }},
      {"CD track", [](TrackInfo& t) { t.cdTrack = 7; }},
      {"read, with marks",
       [&](TrackInfo& t) {
         t.format = flac;
         t.duration = flac.duration;
         t.parsed = true;
         t.keepTags = true;
         t.skip = true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from T0 with its id and path, then changes only what its setter touches.
    TrackInfo given = entries(1)[0];
    c.set(given);
    PlayListManager list;
    list.setTracks({given});
    const auto back = list.getTrackInfo(0);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->id == given.id);
    EXPECT_EQ(back->path, given.path);
    EXPECT_EQ(back->title, given.title);
    EXPECT_EQ(back->artist, given.artist);
    EXPECT_EQ(back->cdTrack, given.cdTrack);
    EXPECT_EQ(back->firstFrame, given.firstFrame);
    EXPECT_EQ(back->endFrame, given.endFrame);
    EXPECT_DOUBLE_EQ(back->duration, given.duration);
    EXPECT_EQ(back->format.sampleRate, given.format.sampleRate);
    EXPECT_EQ(back->format.bitsPerSample, given.format.bitsPerSample);
    EXPECT_EQ(back->format.sampleCount, given.format.sampleCount);
    EXPECT_DOUBLE_EQ(back->format.duration, given.format.duration);
    EXPECT_EQ(back->skip, given.skip);
    EXPECT_EQ(back->parsed, given.parsed);
    EXPECT_EQ(back->keepTags, given.keepTags);
  }
  // A list with no entries has nothing at index 0.
  EXPECT_FALSE(PlayListManager().getTrackInfo(0).has_value());

  PlayListManager list;
  TrackInfo shown = entries(1)[0];
  shown.title = "old title";
  shown.artist = "old artist";
  // The entry does not set keepTags, so a stored read replaces its shown tags.
  list.setTracks({shown});
  TrackInfo read;
  read.duration = 2.0;
  // The read carries a duration but no title or artist. Storing it for the entry's id at hint 0
  // with error 0 succeeds and clears both old values.
  ASSERT_TRUE(list.storeParsed(shown.id, 0, &read, 0));
  EXPECT_EQ(list.getTrackInfo(0)->title, "");
  EXPECT_EQ(list.getTrackInfo(0)->artist, "");
}

// Ids drawn in one batch count on from one random draw: none may repeat, in
// a batch (across the carry into the next byte) or between batches.
TEST(PlayListEdit, BatchedIdsNeverRepeat) {
  // 70000 draws exceed 65536, so any carry out of a 16-bit count happens inside the first batch.
  // The second sequence checks that separate batches do not overlap.
  std::vector<TrackId> ids;
  TrackIdSequence first;
  TrackIdSequence second;
  for (int i = 0; i < 70000; ++i) ids.push_back(first.next());
  for (int i = 0; i < 300; ++i) ids.push_back(second.next());
  const auto bytesLess = [](const TrackId& a, const TrackId& b) {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) < 0;
  };
  // Sorting by raw bytes puts equal ids next to each other, so adjacent_find (using TrackId ==)
  // finding nothing proves all 70300 are distinct.
  std::sort(ids.begin(), ids.end(), bytesLess);
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

}  // namespace

namespace {

// A stored result shows up as "tag" in the titles, and its duration tells the read apart from the
// entry's own values.
TrackInfo readWithLength(double seconds) {
  TrackInfo t;
  t.duration = seconds;
  t.title = "tag";
  return t;
}

// What the background read found lands on the entry it was read for, however
// the list moved in between; the hint (where the entry was) is only a hint.
TEST(PlayListEdit, BackgroundReadResultsFollowTheirEntryThroughEdits) {
  struct Case {
    const char* name;
    std::function<void(PlayListManager&)> edit;
    const char* titles;  // after the edit and every stored read
    // titles is the expected display after the edit and the store, and readEntryAt is T2's index
    // after the edit.
    int readEntryAt;     // index of T2 after the edit, -1 when removed
  };
  const Case cases[] = {
      {"nothing in between", [](PlayListManager&) {}, "T0 T1 tag T3 T4", 2},
      {"moved to the end", [](PlayListManager& l) { l.moveTracks({2}, -1); }, "T0 T1 T3 T4 tag", 4},
      {"entries removed before it",
       [](PlayListManager& l) {
         l.removeTracks({0, 1});
       },
       "tag T3 T4", 0},
      {"removed itself", [](PlayListManager& l) { l.removeTracks({2}); }, "T0 T1 T3 T4", -1},
      {"entries inserted before it",
       [](PlayListManager& l) {
         auto added = entries(7);
         added.erase(added.begin(), added.begin() + 5);
         l.insertTracks(added, 0);
       },
       "T5 T6 T0 T1 tag T3 T4", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlayListManager list;
    auto all = entries(5);
    for (auto& t : all) t.parsed = true;
    // T2 is the only entry left to read, and without keepTags its title "tag" replaces T2's.
    all[2].parsed = false;
    all[2].keepTags = false;
    list.setTracks(all);
    TrackId id{};
    std::string path;
    int hint = -1;
    // The entry is handed out with its id, its path and its index at that moment as the hint (2
    // here).
    ASSERT_TRUE(list.nextUnparsed(id, path, hint));
    EXPECT_EQ(id, idOf(2));
    EXPECT_EQ(path, "/music/2.wav");
    c.edit(list);
    const auto read = readWithLength(7.5);
    // The store finds the entry by id, not by the stale hint, so it succeeds unless the edit
    // removed T2.
    EXPECT_EQ(list.storeParsed(id, hint, &read, 0), c.readEntryAt >= 0);
    std::vector<std::pair<int, TrackInfo>> taken;
    // Entries the edit brought in are still to be read; nothing else is.
    const bool all_read = list.takeParsed(taken);
    // Only the insert case adds entries (T5, T6) that were never read.
    EXPECT_EQ(all_read, std::string(c.name) != "entries inserted before it");
    EXPECT_EQ(titles(list), c.titles);
    if (c.readEntryAt < 0) {
      EXPECT_TRUE(taken.empty());
      continue;
    }
    ASSERT_EQ(taken.size(), 1u);
    // A taken result reports where the entry is now, e.g. 4 after two entries were inserted in
    // front of it, not the hint 2.
    EXPECT_EQ(taken[0].first, c.readEntryAt);
    EXPECT_EQ(taken[0].second.id, idOf(2));
    EXPECT_DOUBLE_EQ(taken[0].second.duration, 7.5);
    EXPECT_TRUE(taken[0].second.parsed);
  }
}

TEST(PlayListEdit, FailedReadMarksTheEntryAndPlaylistTitlesSurviveARead) {
  PlayListManager list;
  auto all = entries(3);
  all[1].keepTags = true;  // came from a playlist file
  list.setTracks(all);
  TrackId id{};
  std::string path;
  int hint = -1;
  std::vector<TrackId> seen;
  // Entries are handed out in index order. Each one stored, whether read or failed, is not handed
  // out again, which ends the loop after three.
  while (list.nextUnparsed(id, path, hint)) {
    seen.push_back(id);
    const auto read = readWithLength(3.0);
    // Entry 2 gets a null read, which stands for a failed read. The error code is passed on every
    // call, but it is recorded only for the failure, as entry 0's clean state shows.
    list.storeParsed(id, hint, hint == 2 ? nullptr : &read, 0x80030100u);
  }
  EXPECT_EQ(seen, (std::vector<TrackId>{idOf(0), idOf(1), idOf(2)}));
  // Entry 0 took the read's title, entry 1 kept its playlist title (keepTags) but took the
  // duration, and failed entry 2 is unchanged.
  EXPECT_EQ(titles(list), "tag T1 T2");
  EXPECT_DOUBLE_EQ(list.getTrackInfo(1)->duration, 3.0);
  EXPECT_TRUE(list.hasPendingError(2));
  EXPECT_EQ(list.getErrorCode(2), 0x80030100u);
  EXPECT_FALSE(list.hasPendingError(0));
  // Read once: a stale second result changes nothing.
  const auto late = readWithLength(9.0);
  list.storeParsed(idOf(0), 0, &late, 0);
  EXPECT_DOUBLE_EQ(list.getTrackInfo(0)->duration, 3.0);
}

}  // namespace

namespace {

using namespace logictest;

// Ids start at 100 so they cannot collide with entries() ids 0–4. All tracks share one file, as
// cue sheet tracks do, and titles are S0, S1, ….
std::vector<PlayListEntry> sheetTracks(int count) {
  std::vector<PlayListEntry> out;
  for (int i = 0; i < count; ++i) {
    TrackInfo t;
    t.id = idOf(100 + i);
    t.path = "/music/album.flac";
    t.title = "S" + std::to_string(i);
    out.emplace_back(std::move(t));
  }
  return out;
}

// Titles in play order rather than list order, so a shuffled order can be compared as text.
std::string orderTitles(PlayListManager& list) {
  std::string out;
  for (const int i : list.playOrder()) out += (out.empty() ? "" : " ") + list.getTrackInfo(i)->title;
  return out;
}

// A file replaced by its cue sheet's tracks: they sit where it was, in the
// list and in a shuffled order, and the entry playing stays the one playing.
TEST(PlayListEdit, ReplacingAnEntryKeepsTheOrderAndTheCurrentEntry) {
  // Replacing index 1 with three tracks shifts T3 from index 3 to 5, and it must still be current.
  for (const bool shuffle : {false, true}) {
    SCOPED_TRACE(shuffle ? "shuffled" : "in order");
    PlayListManager list;
    list.setTracks(entries(5));
    list.setShuffle(shuffle);
    list.setCurrent(3);
    const std::string before = orderTitles(list);
    ASSERT_TRUE(list.replaceEntry(1, sheetTracks(3)));
    EXPECT_EQ(titles(list), "T0 S0 S1 S2 T2 T3 T4");
    EXPECT_EQ(currentTitle(list), "T3");
    std::string expected = before;
    if (!shuffle) {
      // Unshuffled, the play order is the list order, so the three tracks simply stand where T1
      // stood.
      expected.replace(expected.find("T1"), 2, "S0 S1 S2");
      EXPECT_EQ(orderTitles(list), expected);
    } else {
      // S0 takes T1's place; the others are shuffled in after the current entry.
      expected.replace(expected.find("T1"), 2, "S0");
      std::string order = orderTitles(list);
      const auto current = order.find("T3");
      for (const char* later : {" S1", " S2"}) {
        const auto at = order.find(later);
        ASSERT_NE(at, std::string::npos);
        EXPECT_GT(at, current);
        // Erasing three characters removes the leading space and the two-letter title. What is
        // left must be the old order with only T1 changed to S0.
        order.erase(at, 3);
      }
      EXPECT_EQ(order, expected);
    }
    EXPECT_TRUE(list.isChanged());
  }
  PlayListManager list;
  list.setTracks(entries(2));
  // Index 2 on a two-entry list and an empty replacement are both refused, and the list is left as
  // it was.
  EXPECT_FALSE(list.replaceEntry(2, sheetTracks(2)));
  EXPECT_FALSE(list.replaceEntry(0, {}));
  EXPECT_EQ(titles(list), "T0 T1");
}

// An entry read already is still handed out while its cue sheet is unlooked for.
TEST(PlayListEdit, AnEntryWaitingForItsCueProbeIsHandedOutUntilProbed) {
  PlayListManager list;
  auto all = entries(2);
  for (auto& t : all) t.parsed = true;
  std::vector<PlayListEntry> listed;
  for (auto& t : all) listed.emplace_back(std::move(t));
  listed[1].cueProbe = true;
  list.setEntries(std::move(listed));
  TrackId id{};
  std::string path;
  int hint = -1;
  // Entry 1 is already parsed, so only a caller passing a probe flag is offered the entry that
  // still needs its cue probe.
  EXPECT_FALSE(list.nextUnparsed(id, path, hint)) << "without asking for probes, nothing is left to read";
  bool probe = false;
  ASSERT_TRUE(list.nextUnparsed(id, path, hint, &probe));
  EXPECT_EQ(hint, 1);
  EXPECT_TRUE(probe);
  EXPECT_TRUE(list.wantsCueProbe(1));
  // Once cueProbed clears the mark, nothing is left to hand out even with the flag.
  list.cueProbed(1);
  EXPECT_FALSE(list.nextUnparsed(id, path, hint, &probe));
}

// With shuffle on, the tracks a FLAC's cue sheet became are shuffled in
// among the entries still to play, not played one after another.
TEST(PlayListEdit, TracksReplacingAnEntryInAShuffledListAreShuffled) {
  PlayListManager list;
  list.setTracks(entries(4));
  list.setShuffle(true);
  // The current entry is the second one in the shuffled order, leaving later positions for the new
  // tracks.
  list.setCurrent(list.playOrder()[1]);
  auto tracks = entries(40);
  std::vector<PlayListEntry> replacing;
  for (auto& t : tracks) replacing.emplace_back(std::move(t));
  // The replaced entry comes later in play order than the current one, so all 40 new tracks belong
  // to the part still to play.
  const int replaced = list.playOrder()[3];
  ASSERT_TRUE(list.replaceEntry(replaced, std::move(replacing)));
  const std::vector<std::int32_t> order = list.playOrder();
  ASSERT_EQ(order.size(), 43u);
  std::vector<std::int32_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (std::int32_t i = 0; i < 43; ++i) ASSERT_EQ(sorted[static_cast<std::size_t>(i)], i);
  // The current entry is where it was; all new tracks come after it.
  EXPECT_EQ(order[1], list.getCurrentIndex());
  int inRun = 0;
  // inRun counts neighbours with consecutive indexes. Tracks kept in sheet order would give at
  // least 39 such pairs, so fewer than 20 means they were mixed in.
  for (std::size_t p = 1; p < order.size(); ++p) inRun += order[p] == order[p - 1] + 1 ? 1 : 0;
  EXPECT_LT(inRun, 20) << "the 40 tracks stayed in sheet order";
  // Positions 0 and 1, up to and including the current entry, hold none of the new indexes
  // replaced..replaced+39.
  for (std::size_t p = 0; p < 2; ++p) EXPECT_TRUE(order[p] < replaced || order[p] > replaced + 39);
}

}  // namespace
