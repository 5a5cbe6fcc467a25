// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

// Pure sample transforms used on the read thread of the PCM file plug-ins.
namespace pcm {

// trunc(f * 2^31) for one float; values at or beyond +-1.0 clamp to the
// largest and smallest 32-bit integer instead of wrapping, NaN gives 0.
std::int32_t floatToInt32(float f);

// n bytes of little-endian 32-bit floats at src become little-endian 32-bit
// integers at dst (n / 4 values; a trailing partial value is left alone).
void floatsToInt32(const std::uint8_t* src, std::size_t n, std::uint8_t* dst);

// Reverses the byte order of every whole bytesPerSample-byte sample in place;
// bytes past the last whole sample stay as they are. Widths 1 and 0 change nothing.
void swapSamples(std::uint8_t* data, std::size_t n, unsigned bytesPerSample);

// Unsigned 8-bit samples (WAVE's only 8-bit form) to two's complement in
// place: 0x80 is the zero line, so flipping the top bit is exact.
void unsignedToSigned8(std::uint8_t* data, std::size_t n);

}  // namespace pcm
