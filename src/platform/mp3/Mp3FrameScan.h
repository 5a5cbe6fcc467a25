// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

// Frame boundaries of an MPEG audio stream, found without a decoder.
namespace acm {

struct FrameHeader {
  int version = 0;  // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  int layer = 0;    // 1, 2 or 3
  int sampleRate = 0;
  int bitRate = 0;  // kbit/s
  int channels = 0;
  int samples = 0;  // per frame
  std::size_t length = 0;
};

// Decodes the 4 header bytes at p; false for anything that is not a complete
// frame header of a known size (reserved codes, free format).
bool parseFrameHeader(const std::uint8_t* p, FrameHeader& header);

}  // namespace acm
