// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "host/BlankPattern.h"

namespace {

// Offset and frames are counted in samples, so writing starts at offset times bytes per sample:
// 24-bit with offset 1 starts at byte 3. Native DSD counts in bits, so offset 16 with 16 frames
// gives byte 2 and two bytes.
TEST(BlankPattern, SilenceSuitsTheDeviceMode) {
  struct Case {
    const char* name;
    bool isDSD, native;
    int outBits, offset, frames;
    std::size_t firstByte;            // where writing starts in each buffer
    std::vector<std::uint8_t> bytes;  // what is written there
  };
  // In the DoP cases the marker byte follows the frame index: frame 3 gets 0xFA and frames 0, 2
  // and 4 get 0x05, whatever the sample width.
  const Case cases[] = {
      {"pcm 24-bit", false, false, 24, 1, 2, 3, {0, 0, 0, 0, 0, 0}},
      {"native dsd", true, true, 1, 16, 16, 2, {0x69, 0x69}},
      {"dop from an odd frame", true, false, 24, 3, 2, 9, {0x69, 0x69, 0xFA, 0x69, 0x69, 0x05}},
      {"dop 32-bit", true, false, 32, 0, 1, 0, {0x69, 0x69, 0x69, 0x05}},
      {"dop 16-bit", true, false, 16, 2, 2, 4, {0x69, 0x05, 0x69, 0xFA}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> a(32, 0xEE), b(32, 0xEE), untouched(32, 0xEE);
    unsigned char* planes[] = {a.data(), b.data(), untouched.data()};
    host::setBlankToBuffer(planes, 2, c.outBits, c.offset, c.frames, c.isDSD, c.native);
    for (const auto* plane : {&a, &b}) {
      EXPECT_EQ(std::vector<std::uint8_t>(plane->begin() + static_cast<long>(c.firstByte),
                                          plane->begin() + static_cast<long>(c.firstByte + c.bytes.size())),
                c.bytes);
      EXPECT_TRUE(std::all_of(plane->begin(), plane->begin() + static_cast<long>(c.firstByte),
                              [](std::uint8_t v) { return v == 0xEE; }));
      EXPECT_TRUE(std::all_of(plane->begin() + static_cast<long>(c.firstByte + c.bytes.size()), plane->end(),
                              [](std::uint8_t v) { return v == 0xEE; }));
    }
    // setBlankToBuffer is told of two channels, so the third plane keeps its fill.
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(32, 0xEE));  // only outChannels buffers
  }
}

}  // namespace
