// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

namespace convert {

// Float samples (full scale +-1.0) to little-endian integers of 16, 24 or 32
// bits, rounded and saturated: a DSD peak above full scale clips instead of
// wrapping round.
void floatToInteger(const float* in, std::size_t count, int bits, std::uint8_t* out);

}  // namespace convert
