// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// DoP output from the interleaved MSB-first DSD stream (one byte per channel
// per stream frame, earliest sample in bit 7).
namespace dsd {

// Each output frame takes two stream frames (2 x channels bytes) and writes one
// little-endian sample of bytesOut (2, 3 or 4) per channel at frame index
// startFrame + i; the marker follows the index in the buffer. Channels past
// outChannels are skipped; mono also fills buffer 1.
void packDop(const std::uint8_t* stream, int frames, int channels, std::uint8_t* const* out, int outChannels,
             int startFrame, int bytesOut);

// The last half frame of a stream that really ends (one byte per channel),
// completed with DSD silence and written as output frame `frame`.
void packDopFinalHalf(const std::uint8_t* half, int channels, std::uint8_t* const* out, int outChannels, int frame,
                      int bytesOut);

}  // namespace dsd
