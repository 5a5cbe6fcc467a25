// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fixtures/dsd/DsdFixtures.h"
#include "plugins/common/dsd/DsdTransforms.h"

namespace {

using fixtures::dsd::Bytes;

// The writer builds its expected stream independently of the library.
TEST(DsfBlocks, WholeGroupsBecomeTheInterleavedMirroredStream) {
  for (int channels : {1, 2, 3, 5, 6}) {
    const auto f = fixtures::dsd::dsf({.channels = channels, .groups = 3, .lastUsed = 4096, .seed = 11});
    const Bytes data(f.file.begin() + 92, f.file.end());
    Bytes out(data.size());
    const std::size_t n = dsd::dsfBlocksToStream(data.data(), data.size(), channels, false, out.data());
    out.resize(n);
    EXPECT_EQ(out, f.stream) << channels;
  }
}

TEST(DsfBlocks, ByteOfChannelOneLandsAtOddStreamPosition) {
  Bytes group(2 * 4096, 0);
  group[4096 + 10] = 0x01;
  Bytes out(group.size());
  ASSERT_EQ(dsd::dsfBlocksToStream(group.data(), group.size(), 2, false, out.data()), group.size());
  EXPECT_EQ(out[2 * 10 + 1], 0x80);
}

// End trim: channel 0's last non-zero byte of the last group decides for every channel.
TEST(DsfBlocks, EndTrimFollowsChannelZero) {
  struct Case {
    int channels;
    int groups;
    std::size_t lastUsed;
    bool atEnd;
    std::size_t produced;
  };
  const Case cases[] = {
      {2, 1, 100, true, 2 * 100},       // bytes 0..99 of the group
      {2, 2, 1, true, 2 * (4096 + 1)},  // only the last group is trimmed
      {3, 1, 4096, true, 3 * 4096},     // no padding
      {2, 1, 100, false, 2 * 4096},     // not the end of the data: nothing trimmed
      {1, 2, 4095, true, 4096 + 4095},
  };
  for (const Case& c : cases) {
    const auto f = fixtures::dsd::dsf({.channels = c.channels, .groups = c.groups, .lastUsed = c.lastUsed});
    const Bytes data(f.file.begin() + 92, f.file.end());
    Bytes out(data.size());
    const std::size_t n = dsd::dsfBlocksToStream(data.data(), data.size(), c.channels, c.atEnd, out.data());
    EXPECT_EQ(n, c.produced) << c.channels << "ch lastUsed " << c.lastUsed << " atEnd " << c.atEnd;
    if (c.atEnd) {
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<long>(n), f.stream.begin()));
    }
  }
  // An all-zero last block keeps the whole group.
  const Bytes silent(2 * 4096, 0);
  Bytes out(silent.size());
  EXPECT_EQ(dsd::dsfBlocksToStream(silent.data(), silent.size(), 2, true, out.data()), silent.size());
}

TEST(DsfBlocks, TrailingPartialGroupIsSplitPerChannelAndTrimmed) {
  // 2 channels, 7 bytes of a partial group: 3 per channel, the odd byte is dropped.
  Bytes data(2 * 4096 + 7, 0x11);
  const std::size_t base = 2 * 4096;
  data[base + 0] = 0x01;
  data[base + 1] = 0x00;  // channel 0 ends with zeros after index 0
  data[base + 2] = 0x00;
  data[base + 3] = 0x02;  // channel 1 starts at `per`
  Bytes out(data.size() + 16, 0xEE);
  const std::size_t n = dsd::dsfBlocksToStream(data.data(), data.size(), 2, false, out.data());
  ASSERT_EQ(n, 2 * 4096 + 2u);
  EXPECT_EQ(out[2 * 4096], 0x80);
  EXPECT_EQ(out[2 * 4096 + 1], 0x40);
  EXPECT_EQ(out[n], 0xEE);  // nothing written past the produced length
}

TEST(NativeSpread, DeinterleavesAndSkipsChannelsWithoutBuffer) {
  const Bytes stream{1, 2, 3, 4, 5, 6};  // 3 channels, 2 frames
  Bytes a(4, 0);
  Bytes b(4, 0);
  std::uint8_t* out[] = {a.data(), b.data()};
  dsd::spreadNative(stream.data(), 2, 3, out, 2, 1);
  EXPECT_EQ(a, (Bytes{0, 1, 4, 0}));
  EXPECT_EQ(b, (Bytes{0, 2, 5, 0}));
}

}  // namespace
