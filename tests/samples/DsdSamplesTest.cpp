// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fixtures/dsd/DsdFixtures.h"
#include "samples/BitMirror.h"
#include "samples/DopPacking.h"
#include "samples/DsdSilence.h"

namespace {

using fixtures::dsd::Bytes;

TEST(DsdMirror, ReversesBitOrderOfEveryByte) {
  EXPECT_EQ(dsd::mirror(0x01), 0x80);
  EXPECT_EQ(dsd::mirror(0x0F), 0xF0);
  EXPECT_EQ(dsd::mirror(0x69), 0x96);
  // Every byte value is checked against the fixture's own bit reversal.
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    ASSERT_EQ(dsd::mirror(byte), fixtures::dsd::reverseBits(byte)) << b;
  }
}

TEST(DopPacking, ContainerLayoutsAndMarkersByBufferIndex) {
  // Two channels, two output frames: stream frames (A0,B0),(A1,B1),(A2,B2),(A3,B3).
  const Bytes stream{0xA0, 0xB0, 0xA1, 0xB1, 0xA2, 0xB2, 0xA3, 0xB3};
  struct Case {
    int bytesOut;
    int startFrame;
    Bytes channel0;
  };
  // Each output frame takes two stream bytes per channel and stores the later byte first, then the
  // marker in the highest byte, with zero padding below it in a 4-byte container; markers
  // alternate by frame index, 0x05 on even frames and 0xFA on odd ones.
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
    // Writing starts startFrame times bytesOut bytes into each buffer, for example at byte 3 in
    // the last case.
    const auto at = static_cast<long>(c.startFrame * c.bytesOut);
    EXPECT_TRUE(std::equal(c.channel0.begin(), c.channel0.end(), left.begin() + at)) << c.bytesOut;
    // The right buffer's first marker is the opposite of the left buffer's last one, since the two
    // frames alternate.
    EXPECT_EQ(right[static_cast<std::size_t>(at + c.bytesOut - 1)], c.channel0.back() == 0xFA ? 0x05 : 0xFA);
    // The 0xEE fill just past the two frames shows nothing more was written.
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
  // Silence starts at frame 1 in 4-byte containers, so bytes 0 to 3 keep their zeros and the odd
  // frame gets 0xFA first.
  dsd::fillDopSilence(out, 2, 3, 1, 2, 4);
  EXPECT_EQ(a, (Bytes{0, 0, 0, 0, 0x69, 0x69, 0x69, 0xFA, 0x69, 0x69, 0x69, 0x05}));
  EXPECT_EQ(a, b);
  EXPECT_EQ(c, Bytes(12, 0));  // beyond the track's channels: untouched

  Bytes m0(4, 0);
  Bytes m1(4, 0);
  std::uint8_t* mono[] = {m0.data(), m1.data()};
  // With one byte per frame, frames 1 and 2 are bytes 1 and 2, and the single channel is copied
  // into both buffers.
  dsd::fillNativeSilence(mono, 1, 2, 1, 2);
  EXPECT_EQ(m0, (Bytes{0, 0x69, 0x69, 0}));
  EXPECT_EQ(m1, m0);
}

}  // namespace
