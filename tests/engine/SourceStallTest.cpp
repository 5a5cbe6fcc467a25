// SPDX-License-Identifier: GPL-3.0-or-later
// A source that stops delivering mid-track, on the real-time virtual device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "CaptureFile.h"
#include "EngineHarness.h"
#include "contract/ErrorCode.h"
#include "fixtures/dsd/DsdFixtures.h"
#include "fixtures/hooks/TestHooks.h"
#include "fixtures/wave/WaveWriter.h"

namespace {

using namespace enginetest;
using Bytes = std::vector<std::uint8_t>;

const char* kDrivers = R"(
[RealTime]
backend = virtual
capture = @CAPTURE@/realtime
)";

constexpr std::size_t kFrameBytes = 8;  // two 32-bit samples
constexpr std::size_t kPeriod = 512;
constexpr std::size_t kBlankBytes = 22050 * kFrameBytes;

// The read thread pauses once, when the queue has run dry after the first chunk.
class ScopedStall {
 public:
  explicit ScopedStall(long milliseconds)
      : at_(&quelda::TestHooks::sourceStallAtByte, 1), duration_(&quelda::TestHooks::sourceStallMs, milliseconds) {}

 private:
  fixtures::ScopedHook<std::uint64_t> at_;
  fixtures::ScopedHook<long> duration_;
};

// 16-bit stereo whose every sample is non-zero, so silence cannot be mistaken for it.
std::string loudWave(const fixtures::TempDir& dir, std::size_t frames, Bytes& widened) {
  Bytes samples = fixtures::dsd::randomBytes(frames * 4, 21);
  for (auto& b : samples) b |= 1;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
    widened.insert(widened.end(), {0, 0, samples[i], samples[i + 1]});
  const std::string path = dir.file("loud.wav");
  fixtures::writeFile(path, fixtures::wave::pcm(2, 44100, 16, samples));
  return path;
}

bool silentFrame(const Bytes& data, std::size_t at) {
  for (std::size_t i = 0; i < kFrameBytes; ++i) {
    if (data[at + i] != 0) return false;
  }
  return true;
}

TEST(SourceStall, SilenceFillsTheGapAndPlaybackResumesWhereItStopped) {
  EngineHarness h(kDrivers);
  Bytes audio;
  const std::string path = loudWave(h.dir(), 100'000, audio);
  IOutputEngine& e = h.engine();
  const std::uint64_t underrunsBefore = e.getUnderrunCount();
  {
    ScopedStall stall(300);
    ASSERT_EQ(e.setOutputSettings("RealTime", false, 0, DsdOutput::Dop), 0);
    ASSERT_EQ(e.prepare(path, EngineHarness::callback(), trackId(1)), 0);
    ASSERT_EQ(e.play(0, trackId(1)), 0);
    ASSERT_TRUE(h.waitFor(NoMoreTracks));
    ASSERT_EQ(e.stop(), 0);
  }
  const auto paths = captures(h.captureDir() + "/realtime");
  ASSERT_EQ(paths.size(), 1u);
  const Bytes data = readCapture(paths[0]).data;
  ASSERT_GE(data.size(), kBlankBytes + audio.size());

  // Audio frames in order, and the silent runs between the first and the last of them.
  Bytes heard;
  std::vector<std::size_t> gaps;
  std::size_t run = 0;
  for (std::size_t at = kBlankBytes; at + kFrameBytes <= data.size(); at += kFrameBytes) {
    if (silentFrame(data, at)) {
      ++run;
      continue;
    }
    if (run > 0 && !heard.empty()) gaps.push_back(run);
    run = 0;
    heard.insert(heard.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + kFrameBytes));
  }
  // Nothing skipped, nothing repeated.
  EXPECT_TRUE(heard == audio) << heard.size() << " bytes heard, " << audio.size() << " in the file";
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_GE(gaps[0], 44100u / 10);  // the pause was heard as silence

  // Every silent frame belongs to a counted underrun: the first one ends a
  // period that had data, the rest are whole periods.
  const auto recorded = static_cast<std::uint64_t>(recordField(paths[0], "sourceUnderruns"));
  ASSERT_GE(recorded, 1u);
  EXPECT_GT(gaps[0], (recorded - 1) * kPeriod);
  EXPECT_LE(gaps[0], recorded * kPeriod);
  EXPECT_GE(recordField(paths[0], "underruns"), static_cast<double>(recorded));
  EXPECT_EQ(e.getUnderrunCount() - underrunsBefore, recorded);
}

TEST(SourceStall, SecondsWithoutDataAreReportedOnceAsAnError) {
  EngineHarness h(kDrivers);
  Bytes audio;
  const std::string path = loudWave(h.dir(), 100'000, audio);
  IOutputEngine& e = h.engine();
  ScopedStall stall(4000);
  ASSERT_EQ(e.setOutputSettings("RealTime", false, 0, DsdOutput::Dop), 0);
  ASSERT_EQ(e.prepare(path, EngineHarness::callback(), trackId(1)), 0);
  ASSERT_EQ(e.play(0, trackId(1)), 0);
  ASSERT_TRUE(h.waitFor(Error));
  ASSERT_EQ(e.stop(), 0);
  const unsigned stalled = makeErrorCode(ErrorSource::OutputEngine, EngineErrors::SourceStalled);
  const auto errors = h.errors();
  EXPECT_EQ(std::count(errors.begin(), errors.end(), stalled), 1);
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
