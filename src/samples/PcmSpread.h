// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Pure sample transforms of the delivery path: interleaved little-endian frames
// in, one buffer per output channel out.
namespace samples {

// Writes `frames` frames at frame `outFrameOffset` of each output buffer. Each
// sample is widened by putting the source bytes in the most significant bytes
// of the bytesOut container (zeros below), so its value scale is kept. Source
// channels past outChannels are skipped; a mono source also fills buffer 1.
// A narrower container keeps the most significant source bytes.
void spreadFrames(const std::uint8_t* src, int frames, int channels, int bytesIn, std::uint8_t* const* out,
                  int outChannels, int outFrameOffset, int bytesOut);

// `value` bytes into the first min(channels, outChannels) buffers, and into
// buffer 1 for a mono source, exactly where spreadFrames would write.
void fillSilence(std::uint8_t* const* out, int channels, int outChannels, int frameOffset, int frames, int bytesOut,
                 std::uint8_t value = 0);

}  // namespace samples
