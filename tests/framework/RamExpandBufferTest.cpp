// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "framework/ProgressHolder.h"
#include "framework/RamExpandBuffer.h"

namespace {

// Probe results: plenty far exceeds every request, while scarce is below the 2,000,000 bytes asked
// for in one case.
std::uint64_t plenty() { return 1ull << 40; }
std::uint64_t scarce() { return 1'000'000; }

TEST(RamExpandBuffer, SizesPagesAndLimits) {
  struct Case {
    std::uint64_t bytes, channels, rate, bytesPerSample, ceiling;
    RamExpandBuffer::MemoryProbe probe;
    ErrorCode result;
    std::uint64_t storeSize, pages;
  };
  // Row 1: frames of 2 x 3 = 6 bytes round 1000 up to 167 frames, 1002 bytes. Row 2 is ten minutes
  // of 16-bit stereo at 44100 Hz, 105,840,000 bytes in 404 pages; row 3, five times that, exceeds
  // the default ceiling and gets the same code as the explicit 1,000,000 ceiling, with nothing
  // allocated. Scarce memory gives a different code, and zero bytes succeed with an empty store.
  const Case cases[] = {
      {1000, 2, 44100, 3, RamExpandBuffer::kDefaultCeiling, plenty, 0, 1002, 1},
      {105'840'000, 2, 44100, 2, RamExpandBuffer::kDefaultCeiling, plenty, 0, 105'840'000, 404},
      {529'200'000, 2, 44100, 2, RamExpandBuffer::kDefaultCeiling, plenty, 0x040400, 0, 0},
      {262'144, 2, 44100, 2, RamExpandBuffer::kDefaultCeiling, plenty, 0, 262'144, 1},
      {2'000'000, 2, 44100, 2, RamExpandBuffer::kDefaultCeiling, scarce, 0x040300, 0, 0},
      {2'000'000, 2, 44100, 2, 1'000'000, plenty, 0x040400, 0, 0},
      {0, 2, 44100, 2, RamExpandBuffer::kDefaultCeiling, plenty, 0, 0, 0},
      {100, 0, 44100, 2, RamExpandBuffer::kDefaultCeiling, plenty, 0, 100, 1},  // no frames: no rounding
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    RamExpandBuffer store;
    store.setMemoryProbe(c.probe);
    store.setCeiling(c.ceiling);
    EXPECT_EQ(store.allocate(c.bytes, c.channels, c.rate, c.bytesPerSample), c.result);
    EXPECT_EQ(store.storeSize(), c.storeSize);
    EXPECT_EQ(store.pageCount(), c.pages);
    EXPECT_EQ(store.committedPages(), 0u);  // nothing committed before data arrive
  }
}

TEST(RamExpandBuffer, WritesCommitPagesAsDataArriveAndReadsBack) {
  RamExpandBuffer store;
  store.setMemoryProbe(plenty);
  const std::uint64_t page = RamExpandBuffer::kPageSize;
  ASSERT_EQ(store.allocate(3 * page, 1, page / 2, 2), 0u);  // two seconds a page
  std::vector<std::uint8_t> data(page);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  bool newSecond = false;
  // Pages are committed only as writes reach them: a full page commits one, and 100 more bytes
  // crossing into the next page commit a second.
  ASSERT_TRUE(store.write(data.data(), page, newSecond));  // ends exactly on a page boundary
  EXPECT_TRUE(newSecond);
  EXPECT_EQ(store.committedPages(), 1u);
  ASSERT_TRUE(store.write(data.data(), 100, newSecond));  // straddles into the next page
  EXPECT_FALSE(newSecond);
  EXPECT_EQ(store.committedPages(), 2u);
  // Only 2 * page - 100 bytes remain, so the two-page write is refused whole and the write
  // position stays at page + 100.
  EXPECT_FALSE(store.write(data.data(), 2 * page, newSecond));  // beyond the store: refused, kept
  EXPECT_EQ(store.writePosition(), page + 100);

  std::vector<std::uint8_t> back(200);
  {
    std::lock_guard<std::mutex> guard(store.lock());
    // A read position of page - 100 makes the 200-byte read span the page boundary: the last 100
    // bytes of the first write, then the first 100 of the second. readAt is called with the
    // store's lock held.
    store.advanceReadPosition(page - 100);
    ASSERT_NE(store.readAt(back.data(), 200), nullptr);
  }
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + 100, data.end() - 100));
  EXPECT_TRUE(std::equal(back.begin() + 100, back.end(), data.begin()));
  EXPECT_EQ(store.readPosition(), page - 100);  // readAt does not move it
}

TEST(RamExpandBuffer, ReadPositionIsAFractionOfLoadedBytesInWholeFrames) {
  RamExpandBuffer store;
  store.setMemoryProbe(plenty);
  ASSERT_EQ(store.allocate(1'000'002, 2, 44100, 3), 0u);
  std::vector<std::uint8_t> data(1'000'002);
  bool newSecond = false;
  ASSERT_TRUE(store.write(data.data(), data.size(), newSecond));
  store.setReadPosition(0.5);
  // Half of 1,000,002 is 500,001; rounded down to whole 6-byte frames that is 83,333 frames or
  // 499,998 bytes, leaving 500,004.
  EXPECT_EQ(store.readPosition(), 499'998u);
  EXPECT_EQ(store.remainingBytes(), 500'004u);
  EXPECT_FALSE(store.isAtEnd());
  store.setReadPosition(1.0);
  EXPECT_TRUE(store.isAtEnd());
  std::uint8_t b[6];
  std::lock_guard<std::mutex> guard(store.lock());
  // At the end readAt returns null rather than a partial read.
  EXPECT_EQ(store.readAt(b, 6), nullptr);
}

TEST(RamExpandBuffer, FreeAllReleasesEverything) {
  RamExpandBuffer store;
  store.setMemoryProbe(plenty);
  ASSERT_EQ(store.allocate(1000, 2, 100, 2), 0u);
  bool newSecond = false;
  std::uint8_t data[400] = {};
  ASSERT_TRUE(store.write(data, 400, newSecond));
  EXPECT_EQ(store.currentSeconds(), 0u);
  {
    std::lock_guard<std::mutex> guard(store.lock());
    // freeAll is called under the store's lock; afterwards size and write position are 0 and
    // writes are refused.
    store.freeAll();
  }
  EXPECT_EQ(store.storeSize(), 0u);
  EXPECT_EQ(store.writePosition(), 0u);
  EXPECT_FALSE(store.write(data, 4, newSecond));
}

TEST(ProgressHolder, PercentOfMaximum) {
  ProgressHolder p;
  // A maximum of 0 is refused and later updates leave progress at 0; with 400 as maximum, 100
  // gives 25 percent, and init sets it back to 0.
  EXPECT_FALSE(p.setMaxValue(0));
  p.update(50);  // no maximum yet: unchanged
  EXPECT_EQ(p.getPregress(), 0.0);
  EXPECT_TRUE(p.setMaxValue(400));
  p.update(100);
  EXPECT_DOUBLE_EQ(p.getPregress(), 25.0);
  EXPECT_TRUE(p.init());
  EXPECT_EQ(p.getPregress(), 0.0);
}

}  // namespace
