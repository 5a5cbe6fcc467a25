#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fixtures/dsd/DsdFixtures.h"
#include "plugins/common/dsd/DsdTransforms.h"

namespace {

using fixtures::dsd::Bytes;

TEST(DsdMirror, ReversesBitOrderOfEveryByte) {
  EXPECT_EQ(dsd::mirror(0x01), 0x80);
  EXPECT_EQ(dsd::mirror(0x0F), 0xF0);
  EXPECT_EQ(dsd::mirror(0x69), 0x96);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    ASSERT_EQ(dsd::mirror(byte), fixtures::dsd::reverseBits(byte)) << b;
  }
}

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

TEST(DopPacking, ContainerLayoutsAndMarkersByBufferIndex) {
  // Two channels, two output frames: stream frames (A0,B0),(A1,B1),(A2,B2),(A3,B3).
  const Bytes stream{0xA0, 0xB0, 0xA1, 0xB1, 0xA2, 0xB2, 0xA3, 0xB3};
  struct Case {
    int bytesOut;
    int startFrame;
    Bytes channel0;
  };
  const Case cases[] = {
      {4, 0, {0x00, 0xA1, 0xA0, 0x05, 0x00, 0xA3, 0xA2, 0xFA}},
      {3, 0, {0xA1, 0xA0, 0x05, 0xA3, 0xA2, 0xFA}},
      {2, 0, {0xA0, 0x05, 0xA2, 0xFA}},              // the later byte of each pair is not output
      {3, 1, {0xA1, 0xA0, 0xFA, 0xA3, 0xA2, 0x05}},  // a run from an odd index starts with 0xFA
  };
  for (const Case& c : cases) {
    Bytes left(16, 0xEE);
    Bytes right(16, 0xEE);
    std::uint8_t* out[] = {left.data(), right.data()};
    dsd::packDop(stream.data(), 2, 2, out, 2, c.startFrame, c.bytesOut);
    const auto at = static_cast<long>(c.startFrame * c.bytesOut);
    EXPECT_TRUE(std::equal(c.channel0.begin(), c.channel0.end(), left.begin() + at)) << c.bytesOut;
    EXPECT_EQ(right[static_cast<std::size_t>(at + c.bytesOut - 1)], c.channel0.back() == 0xFA ? 0x05 : 0xFA);
    EXPECT_EQ(left[static_cast<std::size_t>(at) + c.channel0.size()], 0xEE);
  }
}

TEST(DopPacking, MonoFillsTheSecondBufferIdentically) {
  const Bytes stream{0x12, 0x34, 0x56, 0x78};
  Bytes a(8, 0);
  Bytes b(8, 0);
  std::uint8_t* out[] = {a.data(), b.data()};
  dsd::packDop(stream.data(), 2, 1, out, 2, 0, 4);
  EXPECT_EQ(a, (Bytes{0x00, 0x34, 0x12, 0x05, 0x00, 0x78, 0x56, 0xFA}));
  EXPECT_EQ(a, b);
}

TEST(DsdSilence, NativeAndDopPatterns) {
  Bytes a(12, 0);
  Bytes b(12, 0);
  Bytes c(12, 0);
  std::uint8_t* out[] = {a.data(), b.data(), c.data()};
  dsd::fillDopSilence(out, 2, 3, 1, 2, 4);
  EXPECT_EQ(a, (Bytes{0, 0, 0, 0, 0x69, 0x69, 0x69, 0xFA, 0x69, 0x69, 0x69, 0x05}));
  EXPECT_EQ(a, b);
  EXPECT_EQ(c, Bytes(12, 0));  // beyond the track's channels: untouched

  Bytes m0(4, 0);
  Bytes m1(4, 0);
  std::uint8_t* mono[] = {m0.data(), m1.data()};
  dsd::fillNativeSilence(mono, 1, 2, 1, 2);
  EXPECT_EQ(m0, (Bytes{0, 0x69, 0x69, 0}));
  EXPECT_EQ(m1, m0);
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
