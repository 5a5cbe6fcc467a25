// SPDX-License-Identifier: GPL-3.0-or-later
// Counting what an expand-to-RAM call wrote, when the data itself looks like
// the fill the count relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tools/probe/RamBlocks.h"

namespace {

using probe::RamBlocks;
using Bytes = std::vector<std::uint8_t>;

struct Case {
  const char* name;
  int channels;
  std::size_t width;
  std::vector<std::size_t> calls;  // frames each call writes; the track ends after the last
  std::size_t lookalike;           // frames at the end of each whole block that repeat the fill
  std::size_t lastLookalike;       // the same for the last call
};

class RamBlocksTest : public ::testing::TestWithParam<Case> {};

// Writes `frames` frames into the planes as a decoder would (mono mirrored into
// plane 1 when given), the last `lookalike` of them equal to what the planes
// held before, and returns the frames interleaved as they should be kept.
Bytes deliver(unsigned char** planes, int outChannels, int channels, std::size_t width, std::size_t frames,
              std::size_t lookalike, unsigned& seed) {
  Bytes kept;
  for (std::size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      unsigned char* at = planes[c] + f * width;
      if (f + lookalike < frames) {
        for (std::size_t b = 0; b < width; ++b) at[b] = static_cast<unsigned char>(seed = seed * 1103515245u + 12345u);
      }
      kept.insert(kept.end(), at, at + width);
      if (channels == 1 && outChannels >= 2) std::memcpy(planes[1] + f * width, at, width);
    }
  }
  return kept;
}

TEST_P(RamBlocksTest, KeepsExactlyTheWrittenFrames) {
  const Case& k = GetParam();
  const std::size_t block = 64;
  Bytes kept;
  RamBlocks blocks(k.channels, block, k.width, [&](const RamBlocks::Planes& planes, std::size_t frames) {
    EXPECT_EQ(planes.size(), static_cast<std::size_t>(k.channels));
    for (std::size_t f = 0; f < frames; ++f) {
      for (const auto& p : planes) kept.insert(kept.end(), p.begin() + f * k.width, p.begin() + (f + 1) * k.width);
    }
    return true;
  });
  Bytes expected;
  unsigned seed = 7;
  for (std::size_t i = 0; i < k.calls.size(); ++i) {
    unsigned char** planes = blocks.prepare();
    const std::size_t lookalike = i + 1 == k.calls.size() ? k.lastLookalike : k.lookalike;
    const Bytes part = deliver(planes, blocks.outChannels(), k.channels, k.width, k.calls[i], lookalike, seed);
    expected.insert(expected.end(), part.begin(), part.end());
    ASSERT_TRUE(blocks.took());
  }
  blocks.prepare();  // the call that finds the end writes nothing
  ASSERT_TRUE(blocks.finish());
  EXPECT_EQ(kept, expected);
}

INSTANTIATE_TEST_SUITE_P(Tracks, RamBlocksTest,
                         ::testing::Values(
                             // Whole blocks whose last frames look unwritten are still whole.
                             Case{"stereoWholeBlocksEndingInFill", 2, 1, {64, 64, 64, 10}, 3, 0},
                             Case{"sixChannels24Bit", 6, 3, {64, 64, 33}, 2, 0},
                             // Mono: the mirror plane makes even the last block exact.
                             Case{"monoLastBlockEndingInFill", 1, 1, {64, 64, 20}, 5, 5},
                             Case{"monoLastBlockAllFill", 1, 4, {64, 9}, 9, 9},
                             // Less than a frame left: a call that writes nothing before the end.
                             Case{"emptyCallBeforeTheEnd", 1, 1, {64, 17, 0}, 1, 0},
                             Case{"trackOfWholeBlocks", 2, 2, {64, 64}, 3, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(RamBlocks, AFailingSinkStopsTheRun) {
  RamBlocks blocks(2, 8, 1, [](const RamBlocks::Planes&, std::size_t) { return false; });
  unsigned seed = 1;
  for (int call = 0; call < 2; ++call) {
    unsigned char** planes = blocks.prepare();
    deliver(planes, blocks.outChannels(), 2, 1, 8, 0, seed);
    // The first block is held back; writing it happens, and fails, on the second.
    EXPECT_EQ(blocks.took(), call == 0);
  }
}

}  // namespace
