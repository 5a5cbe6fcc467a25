// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "PatternSource.h"
#include "fixtures/TempDir.h"

namespace {

using namespace testing_support;

TEST(AudioBaseRam, LoadsWholeTrackThenDeliversItFromMemory) {
  fixtures::TempDir dir;
  // 100 frames a second, 24-bit stereo, 7 seconds: progress on every new second.
  const std::uint64_t bytes = 6 * 700;
  // 700 frames of 6 bytes (24-bit stereo) at 100 frames a second; the trailing true makes the
  // source load the whole track into memory, as the RamLoad events confirm.
  PreparedSource p(dir.file("t.pat"), 2, 24, 100, bytes, true);
  p.source.runThread();
  ASSERT_TRUE(p.log.waitFor(RamLoadCompleted));
  // Completion is reported once, with the track's 7 seconds.
  EXPECT_EQ(p.log.values(RamLoadCompleted), (std::vector<std::uint64_t>{7}));
  EXPECT_EQ(p.source.getProgressLoading(), 100);
  EXPECT_EQ(p.log.count(RamLoadStopped), 0);

  p.source.setIntroBlankSize(10);
  // 32-bit output, so each frame takes 4 bytes per channel: 13 calls × 64 frames.
  const auto got = pullRam(p.source, 2, 32, 64, 13);  // 832 frames: 10 blank + 700 audio + rest
  auto expected = widened(pattern(bytes), 2, 24, 2, 32);
  for (auto& ch : expected) {
    // The 10 intro frames come first as 40 zero bytes, then the track, then zeros up to 832 × 4
    // bytes.
    ch.insert(ch.begin(), 10 * 4, 0);
    ch.resize(832 * 4, 0);  // the caller's zero-filled buffers after the end
  }
  EXPECT_EQ(got.channels, expected);
  EXPECT_EQ(p.log.count(TrackFinished), 1);
  EXPECT_EQ(p.log.values(PlayTime).back(), 7u);
}

TEST(AudioBaseRam, StartFractionLoadsFromAlignedStart) {
  fixtures::TempDir dir;
  // 1000 frames of 16-bit stereo, 10 seconds, starting halfway through.
  PreparedSource p(dir.file("t.pat"), 2, 16, 100, 4 * 1000, true, 0.5);
  p.source.runThread();
  ASSERT_TRUE(p.log.waitFor(RamLoadCompleted));
  // Loading counts seconds from the start of the track.
  EXPECT_EQ(p.log.values(RamLoadCompleted), (std::vector<std::uint64_t>{10}));
  const auto got = pullRam(p.source, 2, 16, 100, 5);
  const auto all = widened(pattern(4000), 2, 16, 2, 16);
  // Five 100-frame calls deliver frames 500 to 999, 2 bytes per frame per channel.
  EXPECT_EQ(got.channels[0], std::vector<std::uint8_t>(all[0].begin() + 500 * 2, all[0].end()));
}

TEST(AudioBaseRam, TrackAboveCeilingIsRefused) {
  fixtures::TempDir dir;
  // A ceiling of 3999 bytes, one below the 4000-byte track, so loading is stopped with an error
  // instead of completing.
  PreparedSource p(dir.file("t.pat"), 2, 16, 100, 4 * 1000, true, 0.0, 3999);
  p.source.runThread();
  ASSERT_TRUE(p.log.waitFor(RamLoadStopped));
  const auto events = p.log.events();
  bool sawLimit = false;
  for (const auto& e : events) sawLimit |= e.state == Error && e.code == 0x80040400u;
  EXPECT_TRUE(sawLimit);
  EXPECT_EQ(p.log.count(RamLoadCompleted), 0);
}

TEST(AudioBaseRam, SeekAndPauseFromMemory) {
  fixtures::TempDir dir;
  // 1000 mono frames of 2 bytes; the 2-channel output shows each frame on both channels.
  PreparedSource p(dir.file("t.pat"), 1, 16, 100, 2 * 1000, true);  // mono, 10 s
  p.source.runThread();
  ASSERT_TRUE(p.log.waitFor(RamLoadCompleted));
  // Second 5 at 100 frames a second is frame 500.
  p.source.seek(5);
  // Silence until the read thread has moved the queue to the new place, as
  // when streaming; then the audio goes on from there.
  auto got = pullRam(p.source, 2, 16, 100, 1);
  const auto silent = [](const std::vector<std::uint8_t>& v) {
    return std::all_of(v.begin(), v.end(), [](std::uint8_t b) { return b == 0; });
  };
  // Keeps pulling 100-frame calls until audio appears, giving up after five seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (silent(got.channels[0]) && std::chrono::steady_clock::now() < deadline) {
    got = pullRam(p.source, 2, 16, 100, 1);
  }
  const auto all = widened(pattern(2000), 1, 16, 2, 16);
  EXPECT_EQ(got.channels[0], std::vector<std::uint8_t>(all[0].begin() + 500 * 2, all[0].begin() + 600 * 2));
  EXPECT_EQ(got.channels[1], got.channels[0]);  // mono fills both buffers

  // While paused, a call gives 100 zero frames (200 bytes) and does not move the play position, so
  // after resuming the audio goes on at frame 600.
  p.source.setPause(true);
  got = pullRam(p.source, 2, 16, 100, 1);
  EXPECT_EQ(got.channels[0], std::vector<std::uint8_t>(200, 0));
  p.source.setPause(false);
  got = pullRam(p.source, 2, 16, 100, 1);
  EXPECT_EQ(got.channels[0], std::vector<std::uint8_t>(all[0].begin() + 600 * 2, all[0].begin() + 700 * 2));
}

TEST(AudioBaseRam, PauseBeforeLoadCancelsIt) {
  fixtures::TempDir dir;
  PreparedSource p(dir.file("t.pat"), 2, 16, 100, 400, true);
  // Pausing before the thread runs makes the load end without doing anything: no events, nothing
  // written to the store.
  p.source.setPause(true);
  p.source.runThread();
  // Polls for about a second until the thread has ended.
  for (int i = 0; i < 500 && p.source.getThread()->isRunning(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(p.source.getThread()->isRunning());
  EXPECT_TRUE(p.log.events().empty());
  EXPECT_EQ(p.source.store().writePosition(), 0u);
}

}  // namespace
