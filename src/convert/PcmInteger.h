// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace convert {

// Float samples (full scale +-1.0) to little-endian integers of 16, 24 or 32
// bits: times 2^(bits-1), rounded to nearest (ties to even), saturated, so a
// DSD peak above full scale clips instead of wrapping round. NaN gives 0.
void floatToInteger(const float* in, std::size_t count, int bits, std::uint8_t* out);
// The same from every `stride`-th float (one channel of interleaved frames).
void floatToInteger(const float* in, std::size_t stride, std::size_t count, int bits, std::uint8_t* out);

}  // namespace convert
