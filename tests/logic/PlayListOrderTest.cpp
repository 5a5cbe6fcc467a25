// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "PlayListTestEntries.h"

namespace {

using namespace logictest;

struct WalkCase {
  const char* name;
  int repeat;
  int current;  // -1: none
  std::set<int> skipped;
  int next, following, previous;
};

// Four entries in identity order.
const WalkCase kWalks[] = {
    {"middle", 0, 1, {}, 2, 2, 0},
    {"last, no repeat", 0, 3, {}, -1, -1, 2},
    {"last, repeat list wraps", 1, 3, {}, 0, 0, 2},
    {"last, repeat title", 2, 3, {}, 0, 3, 2},
    {"first, no repeat: previous stays on the first", 0, 0, {}, 1, 1, 0},
    {"first, repeat list: previous wraps to the last", 1, 0, {}, 1, 1, 3},
    {"skipped next is passed", 0, 1, {2}, 3, 3, 0},
    {"skipped previous continues forwards", 0, 2, {1}, 3, 3, 2},
    {"first skipped, no repeat: no previous", 0, 0, {0}, 1, 1, -1},
    {"repeat title passes its own skipped entry", 2, 1, {1}, 2, 2, 0},
    {"wrap passes a skipped first entry", 1, 3, {0}, 1, 1, 2},
    {"all skipped", 1, 1, {0, 1, 2, 3}, -1, -1, -1},
    {"no current entry", 0, -1, {}, 0, 0, 0},
    {"no current entry, repeat title", 2, -1, {}, 0, -1, 3},
    {"unknown mode", 7, 1, {}, -1, -1, -1},
};

TEST(PlayListOrder, NextFollowingAndPreviousInEveryMode) {
  for (const auto& c : kWalks) {
    SCOPED_TRACE(c.name);
    PlayListManager list;
    list.setTracks(entries(4));
    list.setRepeatMode(c.repeat);
    if (c.current >= 0) {
      ASSERT_TRUE(list.setCurrent(c.current));
    }
    for (const int s : c.skipped) list.setSkipped(s, true);
    EXPECT_EQ(list.getNextIndex(), c.next);
    EXPECT_EQ(list.getFollowingIndex(), c.following);
    EXPECT_EQ(list.getPreviousIndex(), c.previous);
    if (c.current >= 0) {
      EXPECT_EQ(list.getFollowingIndexAfter(c.current), c.following);
    }
  }
}

TEST(PlayListOrder, FirstIndexPassesSkippedEntriesAndEmptyListsHaveNothing) {
  PlayListManager list;
  EXPECT_EQ(list.getFirstIndex(), -1);
  EXPECT_EQ(list.getNextIndex(), -1);
  EXPECT_EQ(list.getPreviousIndex(), -1);
  EXPECT_EQ(list.getFollowingIndexAfter(0), -1);
  list.setTracks(entries(3));
  list.setSkipped(0, true);
  EXPECT_EQ(list.getFirstIndex(), 1);
  list.setSkipped(1, true);
  list.setSkipped(2, true);
  EXPECT_EQ(list.getFirstIndex(), -1);
  list.clearSkipped();
  EXPECT_EQ(list.getFirstIndex(), 0);
  EXPECT_FALSE(list.setSkipped(3, true));
  EXPECT_FALSE(list.isSkipped(-1));
}

// The shuffle draws from the classic unseeded runtime generator, so every
// run produces these orders (the generator's first outputs are 41, 18467, 6334).
TEST(PlayListOrder, ShuffleSequenceIsTheSameInEveryRun) {
  for (int run = 0; run < 2; ++run) {
    PlayListManager list;
    list.setTracks(entries(6));
    list.setShuffle(true);
    EXPECT_EQ(list.playOrder(), (std::vector<std::int32_t>{5, 3, 4, 2, 0, 1}));
    list.setShuffle(true);
    EXPECT_EQ(list.playOrder(), (std::vector<std::int32_t>{5, 0, 3, 1, 2, 4}));  // the shuffled order again
  }
}

TEST(PlayListOrder, ShuffleKeepsTheCurrentEntryAndOffRestoresIdentity) {
  PlayListManager list;
  list.setTracks(entries(6));
  list.setCurrent(2);
  list.setShuffle(true);
  EXPECT_EQ(list.getCurrentIndex(), 2);
  EXPECT_EQ(list.getNextIndex(), 0);  // after 2 in 5 3 4 2 0 1
  list.setShuffle(false);
  EXPECT_EQ(list.playOrder(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(list.getCurrentIndex(), 2);

  PlayListManager single;
  single.setTracks(entries(1));
  single.setShuffle(true);
  EXPECT_EQ(single.playOrder(), (std::vector<std::int32_t>{0}));
}

TEST(PlayListOrder, SetTracksIgnoresShuffleAndClearsThePosition) {
  PlayListManager list;
  list.setShuffle(true);
  list.setTracks(entries(4));
  EXPECT_EQ(list.playOrder(), (std::vector<std::int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(list.getCurrentIndex(), -1);
  EXPECT_TRUE(list.isChanged());
}

}  // namespace
