// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audio/alsa/AlsaLayout.h"

namespace asio::alsa {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The interleavers take one read pointer per host channel as std::byte.
std::vector<const std::byte*> pointers(const std::vector<Bytes>& channels) {
  std::vector<const std::byte*> out;
  for (const auto& c : channels) out.push_back(reinterpret_cast<const std::byte*>(c.data()));
  return out;
}

// Prefilled with 0xEE, so any card byte the interleaver leaves unwritten stays 0xEE and fails the
// comparison. For S24 with 2 channels and 2 frames, the buffer is 2 * 2 * 4 = 16 bytes.
Bytes run(PcmLayout layout, const std::vector<Bytes>& channels, std::size_t cardChannels, std::size_t frames) {
  Bytes out(frames * cardChannels * cardBytes(layout), 0xEE);
  interleavePcm(layout, pointers(channels), cardChannels, frames, reinterpret_cast<std::byte*>(out.data()));
  return out;
}

// Sized by bytes per channel rather than frames, since a DSD card word holds several bytes of one
// channel.
Bytes run(DsdLayout layout, const std::vector<Bytes>& channels, std::size_t cardChannels, std::size_t bytesPerChannel) {
  Bytes out(bytesPerChannel * cardChannels, 0xEE);
  interleaveDsd(layout, pointers(channels), cardChannels, bytesPerChannel, reinterpret_cast<std::byte*>(out.data()));
  return out;
}

struct PcmCase {
  const char* name;
  PcmLayout layout;
  ASIOSampleType type;
  std::vector<Bytes> channels;  // host buffers, two frames each
  std::size_t cardChannels;
  Bytes expected;
};

void PrintTo(const PcmCase& c, std::ostream* os) {
  *os << c.name << ", " << c.channels.size() << " host ch on " << c.cardChannels << " card ch";
}

class PcmInterleave : public testing::TestWithParam<PcmCase> {};

TEST_P(PcmInterleave, GivesTheCardsFrameLayoutWithValuesUnchanged) {
  const PcmCase& c = GetParam();
  // Also checks the sample type the host is told for this layout.
  EXPECT_EQ(asioType(c.layout), c.type);
  EXPECT_EQ(run(c.layout, c.channels, c.cardChannels, 2), c.expected);
}

// In S24_SignExtended, 0x7F and 0x30 have the top bit clear and get a 0x00 pad; 0xFF and 0x80 get
// 0xFF. Input is 3 bytes per sample and output 4.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PcmInterleave,
    testing::Values(
        PcmCase{"S16",
                PcmLayout::S16,
                ASIOSTInt16LSB,
                {{0x01, 0x02, 0x03, 0x04}, {0xA1, 0xA2, 0xA3, 0xA4}},
                2,
                {0x01, 0x02, 0xA1, 0xA2, 0x03, 0x04, 0xA3, 0xA4}},
        PcmCase{"S24_3",
                PcmLayout::S24_3,
                ASIOSTInt24LSB,
                {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}},
                2,
                {0x01, 0x02, 0x03, 0xA1, 0xA2, 0xA3, 0x04, 0x05, 0x06, 0xA4, 0xA5, 0xA6}},
        // 24 bits in a 32-bit word: the top byte carries the sign, so the
        // card reads the same value whichever way it treats that byte.
        PcmCase{"S24_SignExtended",
                PcmLayout::S24,
                ASIOSTInt24LSB,
                {{0x01, 0x02, 0x7F, 0x00, 0x00, 0x80}, {0xFF, 0xFF, 0xFF, 0x10, 0x20, 0x30}},
                2,
                {0x01, 0x02, 0x7F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0xFF, 0x10, 0x20, 0x30, 0x00}},
        PcmCase{"S32",
                PcmLayout::S32,
                ASIOSTInt32LSB,
                {{1, 2, 3, 4, 5, 6, 7, 8}, {11, 12, 13, 14, 15, 16, 17, 18}},
                2,
                {1, 2, 3, 4, 11, 12, 13, 14, 5, 6, 7, 8, 15, 16, 17, 18}},
        // One host channel on a two-channel card: the other slot is silent.
        PcmCase{"S16_MonoOnStereoCard",
                PcmLayout::S16,
                ASIOSTInt16LSB,
                {{0x01, 0x02, 0x03, 0x04}},
                2,
                {0x01, 0x02, 0x00, 0x00, 0x03, 0x04, 0x00, 0x00}},
        PcmCase{"S24_MonoOnStereoCard",
                PcmLayout::S24,
                ASIOSTInt24LSB,
                {{0x01, 0x02, 0x83, 0x04, 0x05, 0x06}},
                2,
                {0x01, 0x02, 0x83, 0xFF, 0, 0, 0, 0, 0x04, 0x05, 0x06, 0x00, 0, 0, 0, 0}},
        // Three host buffers for a three-channel card.
        PcmCase{"S32_ThreeChannels",
                PcmLayout::S32,
                ASIOSTInt32LSB,
                {{1, 2, 3, 4, 5, 6, 7, 8}, {11, 12, 13, 14, 15, 16, 17, 18}, {21, 22, 23, 24, 25, 26, 27, 28}},
                3,
                {1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24, 5, 6, 7, 8, 15, 16, 17, 18, 25, 26, 27, 28}}),
    [](const auto& p) { return std::string(p.param.name); });

// Every case feeds the same two four-byte channels set up in the test below.
struct DsdCase {
  const char* name;
  DsdLayout layout;
  std::size_t cardChannels;
  Bytes expected;
};

void PrintTo(const DsdCase& c, std::ostream* os) { *os << c.name << " on " << c.cardChannels << " card ch"; }

class DsdInterleave : public testing::TestWithParam<DsdCase> {};

// Left plays 01 02 03 04, right plays A1 A2 A3 A4, in that order.
TEST_P(DsdInterleave, KeepsEveryBitAndOrdersBytesAsTheFormatSays) {
  const DsdCase& c = GetParam();
  const std::vector<Bytes> channels{{0x01, 0x02, 0x03, 0x04}, {0xA1, 0xA2, 0xA3, 0xA4}};
  // 4 bytes per channel sizes the output at 4 * cardChannels bytes.
  EXPECT_EQ(run(c.layout, channels, c.cardChannels, 4), c.expected);
}

// U16_LE swaps each pair of bytes and U32_LE reverses each group of four. The BE forms and U8 keep
// the host's byte order and only vary how many bytes of a channel come before the next channel's.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DsdInterleave,
    testing::Values(DsdCase{"U8", DsdLayout::U8, 2, {0x01, 0xA1, 0x02, 0xA2, 0x03, 0xA3, 0x04, 0xA4}},
                    DsdCase{"U16_BE", DsdLayout::U16_BE, 2, {0x01, 0x02, 0xA1, 0xA2, 0x03, 0x04, 0xA3, 0xA4}},
                    DsdCase{"U16_LE", DsdLayout::U16_LE, 2, {0x02, 0x01, 0xA2, 0xA1, 0x04, 0x03, 0xA4, 0xA3}},
                    DsdCase{"U32_BE", DsdLayout::U32_BE, 2, {0x01, 0x02, 0x03, 0x04, 0xA1, 0xA2, 0xA3, 0xA4}},
                    DsdCase{"U32_LE", DsdLayout::U32_LE, 2, {0x04, 0x03, 0x02, 0x01, 0xA4, 0xA3, 0xA2, 0xA1}},
                    // A third card channel the host does not feed plays DSD silence.
                    DsdCase{"U16_BE_ThirdChannelSilent",
                            DsdLayout::U16_BE,
                            3,
                            {0x01, 0x02, 0xA1, 0xA2, 0x69, 0x69, 0x03, 0x04, 0xA3, 0xA4, 0x69, 0x69}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(LayoutChoice, TakesTheFirstOfferedInPreferenceOrder) {
  struct Case {
    std::vector<DsdLayout> offered;
    std::optional<DsdLayout> chosen;
  };
  // The expected results give a preference of U32_BE, then U32_LE, U16_BE, U16_LE and finally U8,
  // whatever the order in the offered list. The third row shows U16_BE winning over U16_LE.
  const std::vector<Case> cases{
      {{DsdLayout::U8, DsdLayout::U16_LE, DsdLayout::U16_BE, DsdLayout::U32_LE, DsdLayout::U32_BE}, DsdLayout::U32_BE},
      {{DsdLayout::U8, DsdLayout::U16_BE, DsdLayout::U32_LE}, DsdLayout::U32_LE},
      {{DsdLayout::U8, DsdLayout::U16_LE, DsdLayout::U16_BE}, DsdLayout::U16_BE},
      {{DsdLayout::U16_LE, DsdLayout::U8}, DsdLayout::U16_LE},
      {{DsdLayout::U8}, DsdLayout::U8},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Answers whether the card offers a layout; chooseDsd asks about layouts in its own order.
    const auto offered = [&](DsdLayout l) {
      return std::find(c.offered.begin(), c.offered.end(), l) != c.offered.end();
    };
    EXPECT_EQ(chooseDsd(offered), c.chosen);
  }

  // The results give a PCM preference of S32, then S24_3, S24 and S16, with nullopt when nothing
  // is offered.
  const auto pcmOf = [](std::vector<PcmLayout> offered) {
    return choosePcm([&](PcmLayout l) { return std::find(offered.begin(), offered.end(), l) != offered.end(); });
  };
  EXPECT_EQ(pcmOf({PcmLayout::S16, PcmLayout::S24, PcmLayout::S32}), PcmLayout::S32);
  EXPECT_EQ(pcmOf({PcmLayout::S16, PcmLayout::S24, PcmLayout::S24_3}), PcmLayout::S24_3);
  EXPECT_EQ(pcmOf({PcmLayout::S16, PcmLayout::S24}), PcmLayout::S24);
  EXPECT_EQ(pcmOf({PcmLayout::S16}), PcmLayout::S16);
  EXPECT_EQ(pcmOf({}), std::nullopt);
}

}  // namespace
}  // namespace asio::alsa
