// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/cd/MmcTocLayouts.h"
#include "platform/cdrom/CdAddress.h"
#include "platform/cdrom/FullToc.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void addDescriptor(Bytes& d, int session, int adrControl, int point, cdrom::Msf at) {
  const Bytes one = {static_cast<std::uint8_t>(session),
                     static_cast<std::uint8_t>(adrControl),
                     0,
                     static_cast<std::uint8_t>(point),
                     0,
                     0,
                     0,
                     0,
                     at.m,
                     at.s,
                     at.f};
  d.insert(d.end(), one.begin(), one.end());
}

cdrom::Msf minutes(int m) { return cdrom::Msf{static_cast<std::uint8_t>(m), 0, 0}; }

bool parseReply(cdrom::FullToc& toc, const Bytes& reply) {
  const std::size_t count = cdrom::tocDescriptorCount(reply.data(), reply.size());
  return toc.parse(reply.data() + cdrom::kTocHeaderBytes, count);
}

struct Range {
  int start, end;
  bool operator==(const Range&) const = default;
};

Range range(const cdrom::FullToc& toc, int track) {
  Range r{-1, -1};
  if (!toc.trackRange(track, r.start, r.end)) return {-1, -1};
  return r;
}

TEST(FullToc, TwelveAudioTracksAndADataTrackInASecondSession) {
  Bytes d;
  // Session 1: tracks 1..12, four minutes apart; lead-out at 50:00:00.
  addDescriptor(d, 1, 0x10, 0xA0, minutes(1));
  addDescriptor(d, 1, 0x10, 0xA1, minutes(12));
  addDescriptor(d, 1, 0x10, 0xA2, minutes(50));
  for (int t = 1; t <= 12; ++t) addDescriptor(d, 1, 0x10, t, cdrom::Msf{static_cast<std::uint8_t>((t - 1) * 4), 2, 0});
  // Session 2: data track 13 at 53:00:00, lead-out 60:00:00.
  addDescriptor(d, 2, 0x14, 0xA0, minutes(13));
  addDescriptor(d, 2, 0x14, 0xA1, minutes(13));
  addDescriptor(d, 2, 0x14, 0xA2, minutes(60));
  addDescriptor(d, 2, 0x14, 13, minutes(53));

  cdrom::FullToc toc;
  ASSERT_TRUE(toc.parse(d.data(), d.size() / 11));
  EXPECT_EQ(toc.trackCount(), 12);
  EXPECT_EQ(toc.audioSession(), 1);
  EXPECT_EQ(toc.lastSession(), 2);
  // The last audio track ends at its own session's lead-out, not at the data track.
  EXPECT_EQ(range(toc, 12), (Range{cdrom::msfToLba(44, 2, 0), cdrom::msfToLba(50, 0, 0)}));
  EXPECT_EQ(range(toc, 11), (Range{cdrom::msfToLba(40, 2, 0), cdrom::msfToLba(44, 2, 0)}));
  EXPECT_EQ(range(toc, 13), (Range{-1, -1}));
  EXPECT_EQ(range(toc, 0), (Range{-1, -1}));
  // The disc ends with the last session.
  EXPECT_EQ(toc.discLeadOut(), cdrom::msfToLba(60, 0, 0));
  EXPECT_EQ(toc.discSeconds(), cdrom::msfToLba(60, 0, 0) / 75);

  int first = 0, last = 0;
  ASSERT_TRUE(toc.sessionTracks(0, first, last));
  EXPECT_EQ(std::pair(first, last), std::pair(1, 12));
  ASSERT_TRUE(toc.sessionTracks(2, first, last));
  EXPECT_EQ(std::pair(first, last), std::pair(13, 13));
  ASSERT_TRUE(toc.sessionTracks(7, first, last));  // beyond the last session: the audio session
  EXPECT_EQ(std::pair(first, last), std::pair(1, 12));
}

TEST(FullToc, RecordedMmcLayouts) {
  cdrom::FullToc toc;

  ASSERT_TRUE(parseReply(toc, fixtures::cd::mmc::kAudioThreeTracks));
  EXPECT_EQ(toc.trackCount(), 3);
  EXPECT_EQ(range(toc, 1), (Range{0, 15605}));
  EXPECT_EQ(range(toc, 2), (Range{15605, 31414}));
  EXPECT_EQ(range(toc, 3), (Range{31414, 45784}));
  EXPECT_EQ(toc.discSeconds(), 45784 / 75);

  // ADR 5 points (B0, C0) are skipped; the data session still sets the disc's end.
  ASSERT_TRUE(parseReply(toc, fixtures::cd::mmc::kEnhancedTwoSessions));
  EXPECT_EQ(toc.trackCount(), 2);
  EXPECT_EQ(range(toc, 2), (Range{44850, 89850}));
  EXPECT_EQ(range(toc, 3), (Range{-1, -1}));
  EXPECT_EQ(toc.discLeadOut(), 134850);
  int first = 0, last = 0;
  ASSERT_TRUE(toc.sessionTracks(2, first, last));
  EXPECT_EQ(std::pair(first, last), std::pair(3, 3));

  // A data track first: audio starts at track 2 and the data track has no range.
  ASSERT_TRUE(parseReply(toc, fixtures::cd::mmc::kMixedMode));
  EXPECT_EQ(toc.firstAudioTrack(), 2);
  EXPECT_EQ(toc.trackCount(), 3);
  EXPECT_EQ(range(toc, 1), (Range{-1, -1}));
  EXPECT_EQ(range(toc, 3), (Range{cdrom::msfToLba(15, 0, 0), cdrom::msfToLba(20, 0, 0)}));

  // No audio at all: the disc is refused, and nothing of the earlier disc survives.
  EXPECT_FALSE(parseReply(toc, fixtures::cd::mmc::kDataOnly));
  EXPECT_EQ(toc.trackCount(), 0);
  EXPECT_EQ(range(toc, 1), (Range{-1, -1}));
  EXPECT_FALSE(toc.sessionTracks(1, first, last));
}

TEST(FullToc, AllocationLengthIsTheAnnouncedLengthPlusTwoRoundedToFour) {
  struct Case {
    std::uint8_t hi, lo;
    std::uint16_t expected;
  };
  for (const Case& c : {Case{0x01, 0x30, 308}, Case{0x01, 0x32, 308}, Case{0x00, 0x44, 72}, Case{0x00, 0x7B, 128},
                        Case{0x00, 0x02, 4}, Case{0x00, 0x00, 4}, Case{0xFF, 0xFF, 0xFFFC}}) {
    const std::uint8_t header[4] = {c.hi, c.lo, 1, 1};
    EXPECT_EQ(cdrom::tocAllocationLength(header), c.expected) << int(c.hi) << ":" << int(c.lo);
  }
}

TEST(FullToc, DescriptorCountTrustsNeitherHeaderNorTransferAlone) {
  const Bytes& reply = fixtures::cd::mmc::kEnhancedTwoSessions;  // announces 11 descriptors
  EXPECT_EQ(cdrom::tocDescriptorCount(reply.data(), reply.size()), 11u);
  EXPECT_EQ(cdrom::tocDescriptorCount(reply.data(), 128), 11u);  // padding after the announced end
  EXPECT_EQ(cdrom::tocDescriptorCount(reply.data(), 50), 4u);    // the drive sent less than announced
  EXPECT_EQ(cdrom::tocDescriptorCount(reply.data(), 3), 0u);
  const std::uint8_t tiny[4] = {0x00, 0x01, 1, 1};  // a length too short for its own header
  EXPECT_EQ(cdrom::tocDescriptorCount(tiny, 4), 0u);
}

TEST(FullToc, MalformedDescriptorsGiveNoRangeInsteadOfNonsense) {
  Bytes d;
  addDescriptor(d, 0, 0x10, 0xA2, minutes(70));   // session 0 names nothing
  addDescriptor(d, 250, 0x10, 0xA0, minutes(1));  // neither does 250
  addDescriptor(d, 1, 0x10, 0xA0, minutes(1));
  addDescriptor(d, 1, 0x10, 0xA1, minutes(3));
  addDescriptor(d, 1, 0x10, 0xA2, minutes(20));
  addDescriptor(d, 1, 0x10, 1, cdrom::Msf{0, 2, 0});
  addDescriptor(d, 1, 0x20, 2, minutes(5));  // ADR 2 (catalogue): not a track
  addDescriptor(d, 1, 0x10, 3, minutes(10));
  cdrom::FullToc toc;
  ASSERT_TRUE(toc.parse(d.data(), d.size() / 11));
  EXPECT_EQ(toc.discLeadOut(), cdrom::msfToLba(20, 0, 0));
  // Track 2 is missing, so track 1 has no end it could trust.
  EXPECT_EQ(range(toc, 1), (Range{-1, -1}));
  EXPECT_EQ(range(toc, 2), (Range{-1, -1}));
  EXPECT_EQ(range(toc, 3), (Range{cdrom::msfToLba(10, 0, 0), cdrom::msfToLba(20, 0, 0)}));
}

}  // namespace
