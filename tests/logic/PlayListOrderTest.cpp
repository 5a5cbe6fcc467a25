// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

#include "PlayListTestEntries.h"
#include "logic/ShuffleRandom.h"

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

// Each run shuffles afresh: two lists of 20 (20! orders) coming out alike
// would mean a fixed seed. Every shuffle is a permutation.
TEST(PlayListOrder, ShuffleDiffersFromRunToRun) {
  std::vector<std::vector<std::int32_t>> orders;
  for (int run = 0; run < 2; ++run) {
    PlayListManager list;
    list.setTracks(entries(20));
    list.setShuffle(true);
    std::vector<std::int32_t> sorted = list.playOrder();
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::int32_t> identity(20);
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(sorted, identity);
    orders.push_back(list.playOrder());
  }
  EXPECT_NE(orders[0], orders[1]);
}

// A choice among n is uniform for any n: past 2^15 (a 15-bit generator never
// reaches those entries early in a 100k list) and with no modulo bias toward
// small remainders (2^64 mod 3 = 1 would favour 0 by one draw in 2^64; a
// 15-bit source modulo 20000 favours 0..12767 by half again).
TEST(PlayListOrder, ShuffleChoiceIsUniformOverAnyCount) {
  ShuffleRandom random;
  constexpr int kDraws = 60000;
  int high = 0;
  int low = 0;
  for (int i = 0; i < kDraws; ++i) {
    const std::uint64_t r = random.below(100000);
    ASSERT_LT(r, 100000u);
    if (r >= 65536) ++high;
    const std::uint64_t s = random.below(20000);
    if (s < 12768) ++low;
  }
  // Expected 34.464 % and 63.84 %; five standard deviations either side.
  EXPECT_NEAR(high, kDraws * 0.34464, 5 * 116);
  EXPECT_NEAR(low, kDraws * 0.6384, 5 * 118);
  // A seed repeats its sequence: the generator is deterministic once seeded.
  ShuffleRandom a(7);
  ShuffleRandom b(7);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.below(1000003), b.below(1000003));
}

TEST(PlayListOrder, ShuffleKeepsTheCurrentEntryAndOffRestoresIdentity) {
  PlayListManager list;
  list.setTracks(entries(6));
  list.setCurrent(2);
  list.setShuffle(true);
  EXPECT_EQ(list.getCurrentIndex(), 2);
  const std::vector<std::int32_t> order = list.playOrder();
  const auto at = std::find(order.begin(), order.end(), 2) - order.begin();
  if (at + 1 < static_cast<long>(order.size())) {
    EXPECT_EQ(list.getNextIndex(), order[static_cast<std::size_t>(at) + 1]);
  }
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
