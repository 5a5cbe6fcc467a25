// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/PcmInteger.h"

#include <cmath>

namespace convert {

void floatToInteger(const float* in, std::size_t count, int bits, std::uint8_t* out) {
  const int bytes = bits / 8;
  const double scale = std::ldexp(1.0, bits - 1);
  const double top = scale - 1.0;
  for (std::size_t i = 0; i < count; ++i) {
    double v = std::nearbyint(static_cast<double>(in[i]) * scale);
    if (v > top) v = top;
    if (v < -scale) v = -scale;
    const auto word = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    for (int b = 0; b < bytes; ++b) *out++ = static_cast<std::uint8_t>(word >> (8 * b));
  }
}

}  // namespace convert
