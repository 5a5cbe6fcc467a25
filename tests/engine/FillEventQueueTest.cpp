// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <thread>

#include "engine/FillEventQueue.h"

namespace {

FillEvent numbered(std::uint64_t n) {
  FillEvent e;
  e.value = n;
  e.state = PlayTime;
  e.hasId = true;
  e.id.bytes[0] = static_cast<unsigned char>(n);
  return e;
}

TEST(FillEventQueue, FullQueueDropsAndCountsInsteadOfOverwriting) {
  FillEventQueue q(3);  // rounded up to 4
  ASSERT_EQ(q.capacity(), 4u);
  for (std::uint64_t n = 0; n < 6; ++n) q.push(numbered(n));
  EXPECT_EQ(q.dropped(), 2u);
  FillEvent e;
  for (std::uint64_t n = 0; n < 4; ++n) {
    ASSERT_TRUE(q.pop(e));
    EXPECT_EQ(e.value, n);
    EXPECT_EQ(e.id.bytes[0], n);
  }
  EXPECT_FALSE(q.pop(e));
  EXPECT_TRUE(q.push(numbered(9)));  // room again once read
}

// One producer and one consumer on their own threads, the queue much smaller
// than the run: every event accepted arrives once, in order (ThreadSanitizer
// watches the hand-over).
TEST(FillEventQueue, EventsCrossThreadsInOrder) {
  FillEventQueue q(8);
  constexpr std::uint64_t kCount = 20'000;
  std::thread producer([&] {
    for (std::uint64_t n = 1; n <= kCount;) {
      if (q.push(numbered(n))) {
        ++n;
      } else {
        std::this_thread::yield();
      }
    }
  });
  std::uint64_t expected = 1;
  FillEvent e;
  while (expected <= kCount) {
    if (!q.pop(e)) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(e.value, expected);
    ++expected;
  }
  producer.join();
  EXPECT_FALSE(q.pop(e));
}

}  // namespace
