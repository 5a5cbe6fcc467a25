// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/common/pcm/PcmSamples.h"

#include <algorithm>
#include <cstring>

namespace pcm {

std::int32_t floatToInt32(float f) {
  // A float's 24-bit mantissa times 2^31 fits a double exactly; 0.5 gives 1073741824.
  const double scaled = static_cast<double>(f) * 2147483648.0;
  // NaN is the only value unequal to itself.
  if (scaled != scaled) return 0;
  // Clamped before the cast, because converting an out-of-range double to int32 is undefined; 1.0
  // scales to 2147483648 and becomes 2147483647.
  if (scaled >= 2147483647.0) return 2147483647;
  if (scaled <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(scaled);
}

void floatsToInt32(const std::uint8_t* src, std::size_t n, std::uint8_t* dst) {
  for (std::size_t i = 0; i + 4 <= n; i += 4) {
    // The bytes are assembled little-endian by hand, so the result does not depend on the host's
    // byte order; memcpy then takes the bits as a float.
    const std::uint32_t bits = static_cast<std::uint32_t>(src[i]) | (static_cast<std::uint32_t>(src[i + 1]) << 8) |
                               (static_cast<std::uint32_t>(src[i + 2]) << 16) |
                               (static_cast<std::uint32_t>(src[i + 3]) << 24);
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    const auto v = static_cast<std::uint32_t>(floatToInt32(f));
    dst[i] = static_cast<std::uint8_t>(v);
    dst[i + 1] = static_cast<std::uint8_t>(v >> 8);
    dst[i + 2] = static_cast<std::uint8_t>(v >> 16);
    dst[i + 3] = static_cast<std::uint8_t>(v >> 24);
  }
}

void swapSamples(std::uint8_t* data, std::size_t n, unsigned bytesPerSample) {
  if (bytesPerSample < 2) return;
  // Rounds down to whole samples: n = 7 at width 2 swaps six bytes and leaves the seventh.
  const std::size_t whole = n / bytesPerSample * bytesPerSample;
  switch (bytesPerSample) {
    case 2:
      for (std::size_t i = 0; i < whole; i += 2) std::swap(data[i], data[i + 1]);
      break;
    case 3:
      for (std::size_t i = 0; i < whole; i += 3) std::swap(data[i], data[i + 2]);
      break;
    case 4:
      for (std::size_t i = 0; i < whole; i += 4) {
        std::swap(data[i], data[i + 3]);
        std::swap(data[i + 1], data[i + 2]);
      }
      break;
    default:
      // Widths above 4 are reversed by the generic loop.
      for (std::size_t i = 0; i < whole; i += bytesPerSample) std::reverse(data + i, data + i + bytesPerSample);
  }
}

void unsignedToSigned8(std::uint8_t* data, std::size_t n) {
  // Flipping bit 7 maps 0x00 to 0x80 (-128), 0x80 to 0x00 and 0xFF to 0x7F (127).
  for (std::size_t i = 0; i < n; ++i) data[i] ^= 0x80u;
}

}  // namespace pcm
