// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "samples/PcmSpread.h"

namespace {

// Samples are little-endian, so widening pads the low bytes with zeros: 01 02 widened to 4 bytes
// becomes 00 00 01 02.
struct WidenCase {
  int bytesIn;
  int bytesOut;
  std::vector<std::uint8_t> source;   // one stereo frame
  std::vector<std::uint8_t> expectL;  // left output sample
  std::vector<std::uint8_t> expectR;
};

// Lets gtest print a failing parameter by its byte widths.
void PrintTo(const WidenCase& c, std::ostream* os) { *os << c.bytesIn << " bytes into " << c.bytesOut; }

class Widening : public ::testing::TestWithParam<WidenCase> {};

TEST_P(Widening, SourceLandsInMostSignificantBytes) {
  const auto& c = GetParam();
  std::vector<std::uint8_t> left(8, 0xEE), right(8, 0xEE);
  std::uint8_t* out[] = {left.data(), right.data()};
  // One stereo frame is written at frame offset 1, so each sample lands at byte bytesOut of its
  // buffer.
  samples::spreadFrames(c.source.data(), 1, 2, c.bytesIn, out, 2, 1, c.bytesOut);
  // Frame offset 1: bytes before it stay untouched.
  EXPECT_EQ(left[0], 0xEE);
  EXPECT_EQ(std::vector<std::uint8_t>(left.begin() + c.bytesOut, left.begin() + 2 * c.bytesOut), c.expectL);
  EXPECT_EQ(std::vector<std::uint8_t>(right.begin() + c.bytesOut, right.begin() + 2 * c.bytesOut), c.expectR);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, Widening,
    ::testing::Values(WidenCase{2, 2, {0x01, 0x02, 0x03, 0x04}, {0x01, 0x02}, {0x03, 0x04}},
                      WidenCase{2, 3, {0x01, 0x02, 0x03, 0x04}, {0x00, 0x01, 0x02}, {0x00, 0x03, 0x04}},
                      WidenCase{2, 4, {0x01, 0x02, 0x03, 0x04}, {0x00, 0x00, 0x01, 0x02}, {0x00, 0x00, 0x03, 0x04}},
                      WidenCase{3, 4, {1, 2, 3, 4, 5, 6}, {0x00, 1, 2, 3}, {0x00, 4, 5, 6}},
                      WidenCase{3, 3, {1, 2, 3, 4, 5, 6}, {1, 2, 3}, {4, 5, 6}},
                      WidenCase{4, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4}, {5, 6, 7, 8}},
                      // Narrower container: the most significant bytes survive.
                      WidenCase{3, 2, {1, 2, 3, 4, 5, 6}, {2, 3}, {5, 6}}),
    [](const ::testing::TestParamInfo<WidenCase>& p) {
      // Produces test names such as 2BytesInto4.
      return std::to_string(p.param.bytesIn) + "BytesInto" + std::to_string(p.param.bytesOut);
    });

TEST(PcmSpread, MonoFillsBothBuffersAndExtraSourceChannelsAreSkipped) {
  const std::vector<std::uint8_t> mono = {0x11, 0x22, 0x33, 0x44};  // two 16-bit frames
  std::vector<std::uint8_t> a(6, 0xEE), b(6, 0xEE), c(6, 0xEE);
  std::uint8_t* out[] = {a.data(), b.data(), c.data()};
  // Two mono frames go into three 3-byte buffers: the one channel fills the first two buffers, and
  // each sample gets one zero low byte.
  samples::spreadFrames(mono.data(), 2, 1, 2, out, 3, 0, 3);
  const std::vector<std::uint8_t> expected = {0x00, 0x11, 0x22, 0x00, 0x33, 0x44};
  EXPECT_EQ(a, expected);
  EXPECT_EQ(b, expected);
  EXPECT_EQ(c, std::vector<std::uint8_t>(6, 0xEE));  // never written

  // Three source channels into two outputs: the third is dropped.
  const std::vector<std::uint8_t> three = {1, 2, 3, 4, 5, 6};
  std::vector<std::uint8_t> l(2), r(2);
  std::uint8_t* two[] = {l.data(), r.data()};
  // Source bytes 1 2 and 3 4 fill the two buffers, and 5 6 has nowhere to go.
  samples::spreadFrames(three.data(), 1, 3, 2, two, 2, 0, 2);
  EXPECT_EQ(l, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(r, (std::vector<std::uint8_t>{3, 4}));
}

TEST(PcmSpread, SilenceWritesOnlyTheSourceChannelsAndTheMonoCopy) {
  std::vector<std::uint8_t> a(8, 0xEE), b(8, 0xEE), c(8, 0xEE);
  std::uint8_t* out[] = {a.data(), b.data(), c.data()};
  // Starting one 2-byte frame in and covering two frames, silence fills bytes 2 to 5 of the first
  // two buffers; the third buffer lies beyond the one channel and its mono copy.
  samples::fillSilence(out, 1, 3, 1, 2, 2, 0x00);
  const std::vector<std::uint8_t> expected = {0xEE, 0xEE, 0, 0, 0, 0, 0xEE, 0xEE};
  EXPECT_EQ(a, expected);
  EXPECT_EQ(b, expected);
  EXPECT_EQ(c, std::vector<std::uint8_t>(8, 0xEE));
}

}  // namespace
