// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/memory/PageMemory.h"
#include "platform/memory/PhysicalMemory.h"
#include "platform/random/RandomId.h"

namespace {

TEST(PhysicalMemory, ReadsMemAvailable) {
  EXPECT_EQ(platform::parseMemAvailable("MemTotal: 100 kB\nMemFree:  5 kB\nMemAvailable:    2048 kB\n"), 2048u * 1024u);
  EXPECT_EQ(platform::parseMemAvailable("MemTotal: 100 kB\n"), 0u);
  EXPECT_EQ(platform::parseMemAvailable("MemAvailable: junk\n"), 0u);
  EXPECT_GT(platform::availablePhysicalMemory(), 0u);
}

TEST(PageMemory, GivesZeroedWritablePages) {
  const std::size_t bytes = 262'144;
  auto* p = static_cast<unsigned char*>(platform::allocatePages(bytes));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[bytes - 1], 0);
  std::memset(p, 0xAB, bytes);
  platform::releasePages(p, bytes);
  EXPECT_EQ(platform::allocatePages(0), nullptr);
}

TEST(RandomId, VersionFourAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const TrackId id = platform::newTrackId();
    EXPECT_EQ(id.bytes[6] >> 4, 4);
    EXPECT_EQ(id.bytes[8] >> 6, 2);
    seen.insert(std::string(reinterpret_cast<const char*>(id.bytes), 16));
  }
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
