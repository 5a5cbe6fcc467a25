// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/aiff/AiffFormat.h"

#include <cstring>

namespace aiff {

// Byte 0's top bit is the sign. The rest of bytes 0 and 1 hold the 15-bit exponent, and bytes 2 to
// 9 hold the 64-bit mantissa. 15360 is 16383 minus 1023, the difference between the two biases.
// For example, 44100 Hz has exponent 0x400E (16398), which becomes 1038, that is 1023 + 15.
double extendedToDouble(const std::uint8_t* b) {
  const std::uint64_t sign = b[0] >> 7;
  const std::uint64_t exponent = (static_cast<std::uint64_t>(b[0] & 0x7F) << 8) | b[1];
  std::uint64_t mantissa = 0;
  for (int i = 2; i < 10; ++i) mantissa = (mantissa << 8) | b[i];
  const std::uint64_t bits = (sign << 63) | (((exponent - 15360) & 0x7FF) << 52) | ((mantissa << 1) >> 12);
  double d = 0.0;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

std::uint32_t sampleRateOf(const std::uint8_t* tenBytes) {
  const double d = extendedToDouble(tenBytes);
  // The test is negated so that NaN also gives 0.
  if (!(d >= 0.0 && d < 4294967296.0)) return 0;
  return static_cast<std::uint32_t>(d);
}

std::optional<Encoding> encodingOf(const std::uint8_t* c) {
  auto is = [c](const char* id) { return std::memcmp(c, id, 4) == 0; };
  if (is("NONE") || is("twos") || is("in24") || is("in32")) return Encoding::BigEndianInt;
  if (is("sowt")) return Encoding::LittleEndianInt;
  if (is("fl32") || is("FL32")) return Encoding::BigEndianFloat;
  return std::nullopt;
}

}  // namespace aiff
