// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "HostHarness.h"

namespace {

using namespace hosttest;

// Plays the prepared list to its end the way the engine does: a block at a
// time, preparing the next file on each PreloadRequest.
std::vector<std::uint8_t> playAll(HostHarness& h, const std::vector<std::string>& toPrepare, int firstId, int channels,
                                  int outBits, int block) {
  // Index of the next file in toPrepare; ids continue from firstId in the same order.
  std::size_t nextFile = 0;
  std::vector<std::uint8_t> out;
  h.host().setOutputable(true);
  // The guard bounds the loop if no end event ever arrives.
  for (int guard = 0; guard < 100000; ++guard) {
    // Only events raised during this pull are scanned, starting from this index.
    const std::size_t before = h.events().size();
    const Pull p = pullBlock(h.host(), channels, outBits, block);
    // A failed pull ends playback, and its block is not kept.
    if (!p.result) break;
    out.insert(out.end(), p.interleaved.begin(), p.interleaved.end());
    const auto events = h.events();
    bool ended = false;
    for (std::size_t i = before; i < events.size(); ++i) {
      // Only a PreloadRequest that carries an id triggers the next prepare, and only while files
      // remain.
      if (events[i].state == PreloadRequest && events[i].hasId && nextFile < toPrepare.size()) {
        EXPECT_TRUE(h.host().prepare(toPrepare[nextFile].c_str(), idOf(firstId + static_cast<int>(nextFile))));
        ++nextFile;
      }
      ended |= events[i].state == NoMoreTracks;
    }
    // The block in which NoMoreTracks arrived has already been appended, so its trailing silence
    // is part of out.
    if (ended) break;
  }
  return out;
}

// Three files of 5000, 777 and 3001 frames in one format are played back to back in 512-frame
// blocks.
TEST(GaplessDelivery, SameFormatFilesJoinWithoutASampleMoreOrLess) {
  HostHarness h;
  fixtures::TempDir dir;
  const std::vector<std::string> files = {makeWave(dir, "1.wav", 44100, 16, 2, 5000, 300),
                                          makeWave(dir, "2.wav", 44100, 16, 2, 777, 500),
                                          makeWave(dir, "3.wav", 44100, 16, 2, 3001, 700)};
  ASSERT_TRUE(h.host().prepare(files[0].c_str(), idOf(1)));
  // After the first block the engine asks for the next track.
  ASSERT_TRUE(h.host().prepare(files[1].c_str(), idOf(2)));
  const auto out = playAll(h, {files[2]}, 3, 2, 32, 512);

  // 22050 frames times 2 channels times 4 bytes give 176400 zero bytes. No setBlankDuration call
  // comes first, so this is the host's default blank.
  std::vector<std::uint8_t> expected(22050 * 2 * 4, 0);  // 500 ms intro blank at 44.1 kHz
  for (const auto& f : files) {
    const auto ref = referenceDecode(f, 32);
    expected.insert(expected.end(), ref.begin(), ref.end());
  }
  // The expectation covers 22050 + 5000 + 777 + 3001 = 30828 frames. 512-frame blocks pass that in
  // the 61st block at 31232 frames, which leaves 404 frames that must be silent.
  ASSERT_GE(out.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
  // The block the last track ended in is completed with silence.
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + static_cast<long>(expected.size()), out.end()),
            std::vector<std::uint8_t>(out.size() - expected.size(), 0));

  // Each track ends with TrackFinished then PreloadRequest. NextTrackStarted follows when a
  // prepared track is waiting, and NoMoreTracks when none is; states() leaves out PlayTime.
  EXPECT_EQ(h.states(),
            (std::vector<State>{TrackFinished, PreloadRequest, NextTrackStarted, TrackFinished, PreloadRequest,
                                NextTrackStarted, TrackFinished, PreloadRequest, NoMoreTracks}));
  Pull after = pullBlock(h.host(), 2, 32, 512);
  EXPECT_FALSE(after.result);  // nothing left
}

// With no blank, a's 612 frames fill the first block and the first 100 frames of the second, and
// b's first 412 frames complete that block.
TEST(GaplessDelivery, TrackEndingMidBlockContinuesWithTheNextInTheSameBlock) {
  HostHarness h;
  h.host().setBlankDuration(0);
  fixtures::TempDir dir;
  const std::string a = makeWave(dir, "a.wav", 44100, 16, 2, 512 + 100, 300);
  const std::string b = makeWave(dir, "b.wav", 44100, 16, 2, 2000, 500);
  ASSERT_TRUE(h.host().prepare(a.c_str(), idOf(1)));
  ASSERT_TRUE(h.host().prepare(b.c_str(), idOf(2)));
  h.host().setOutputable(true);
  ASSERT_TRUE(pullBlock(h.host(), 2, 16, 512).result);
  h.clearEvents();
  const Pull p = pullBlock(h.host(), 2, 16, 512);
  ASSERT_TRUE(p.result);
  const auto refA = referenceDecode(a, 16);
  const auto refB = referenceDecode(b, 16);
  // Offsets are in bytes, at 4 bytes per frame for 16-bit stereo.
  std::vector<std::uint8_t> expected(refA.begin() + 512 * 4, refA.end());
  expected.insert(expected.end(), refB.begin(), refB.begin() + 412 * 4);
  EXPECT_EQ(p.interleaved, expected);
  const auto events = h.events();
  std::vector<HostEvent> relevant;
  for (const auto& e : events) {
    if (e.state == PreloadRequest || e.state == NextTrackStarted) relevant.push_back(e);
  }
  // The preload request and the start of the next track both carry b's id.
  ASSERT_EQ(relevant.size(), 2u);
  EXPECT_EQ(relevant[0].state, PreloadRequest);
  EXPECT_EQ(relevant[0].id, idOf(2));
  EXPECT_EQ(relevant[1].state, NextTrackStarted);
  EXPECT_EQ(relevant[1].id, idOf(2));
}

// a was prepared while the blank was 0, so its 100 frames open the first block; the 500 ms set
// afterwards applies to b.
TEST(GaplessDelivery, FormatChangeSwitchesOutputOffAndGivesTheNewTrackItsBlank) {
  HostHarness h;
  h.host().setBlankDuration(0);
  fixtures::TempDir dir;
  const std::string a = makeWave(dir, "a.wav", 44100, 16, 2, 100, 300);
  const std::string b = makeWave(dir, "b.wav", 96000, 16, 2, 1000, 500);
  ASSERT_TRUE(h.host().prepare(a.c_str(), idOf(1)));
  ASSERT_TRUE(h.host().prepare(b.c_str(), idOf(2)));
  h.host().setBlankDuration(500);
  h.host().setOutputable(true);
  const Pull p = pullBlock(h.host(), 2, 16, 512);
  EXPECT_TRUE(p.result);
  const auto refA = referenceDecode(a, 16);
  std::vector<std::uint8_t> expected = refA;
  expected.resize(512 * 4, 0);  // frames 100..511 silent
  EXPECT_EQ(p.interleaved, expected);
  std::vector<State> order;
  for (auto s : h.states()) {
    if (s != TrackFinished) order.push_back(s);
  }
  // Ignoring TrackFinished, the rate change raises PreloadRequest then RestartRequired, and the
  // last event carries b's id.
  EXPECT_EQ(order, (std::vector<State>{PreloadRequest, RestartRequired}));
  EXPECT_EQ(h.events().back().id, idOf(2));

  // Output is off until the engine has reopened the device.
  const Pull off = pullBlock(h.host(), 2, 16, 512);
  // The refused pull still yields a full block of zeros.
  EXPECT_FALSE(off.result);
  EXPECT_EQ(off.interleaved, std::vector<std::uint8_t>(512 * 4, 0));
  h.host().setOutputable(true);
  std::size_t silent = 0;
  const auto refB = referenceDecode(b, 16);
  std::vector<std::uint8_t> got;
  // Blocks of 1000 frames are pulled until got holds 48000 blank frames plus b: 192000 + 4000
  // bytes, reached after 49 pulls.
  for (int i = 0; i < 100; ++i) {
    const Pull q = pullBlock(h.host(), 2, 16, 1000);
    if (!q.result) break;
    got.insert(got.end(), q.interleaved.begin(), q.interleaved.end());
    if (got.size() >= 48000 * 4 + refB.size()) break;
  }
  // Counts the leading frames whose four bytes are all zero.
  while (silent < got.size() / 4 &&
         std::all_of(got.begin() + silent * 4, got.begin() + silent * 4 + 4, [](std::uint8_t v) { return v == 0; })) {
    ++silent;
  }
  EXPECT_GE(silent, 48000u);  // 500 ms at 96 kHz (the tone may itself start at zero)
  // b begins exactly at frame 48000, after the blank.
  EXPECT_TRUE(std::equal(refB.begin(), refB.end(), got.begin() + 48000 * 4));
}

}  // namespace
