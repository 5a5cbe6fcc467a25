// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/PcmInteger.h"

#include <cstring>

namespace convert {

namespace {

// Adding and taking away 1.5 * 2^52 leaves a double rounded to an integer in
// the current rounding mode (to nearest, ties to even), for any magnitude
// below 2^51; clamped samples stay far below that. Plain arithmetic and
// selects, so the loops below vectorise.
constexpr double kRound = 6755399441055744.0;

template <int Bits>
inline std::int32_t toInteger(float sample) {
  constexpr double scale = static_cast<double>(1u << (Bits - 1));
  constexpr double top = scale - 1.0;
  double v = static_cast<double>(sample) * scale;
  v = v > top ? top : v;
  v = v < -scale ? -scale : v;
  v = v == v ? v : 0.0;  // NaN
  v = (v + kRound) - kRound;
  return static_cast<std::int32_t>(v);
}

template <int Bits, bool Strided>
void convertRun(const float* in, std::size_t stride, std::size_t count, std::uint8_t* out) {
  const std::size_t step = Strided ? stride : 1;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t value = toInteger<Bits>(in[i * step]);
    if constexpr (Bits == 16) {
      const auto word = static_cast<std::int16_t>(value);
      std::memcpy(out + i * 2, &word, 2);
    } else if constexpr (Bits == 32) {
      std::memcpy(out + i * 4, &value, 4);
    } else {
      const auto word = static_cast<std::uint32_t>(value);
      out[i * 3] = static_cast<std::uint8_t>(word);
      out[i * 3 + 1] = static_cast<std::uint8_t>(word >> 8);
      out[i * 3 + 2] = static_cast<std::uint8_t>(word >> 16);
    }
  }
}

template <bool Strided>
void convertAny(const float* in, std::size_t stride, std::size_t count, int bits, std::uint8_t* out) {
  switch (bits) {
    case 16: convertRun<16, Strided>(in, stride, count, out); break;
    case 24: convertRun<24, Strided>(in, stride, count, out); break;
    case 32: convertRun<32, Strided>(in, stride, count, out); break;
    default: break;
  }
}

}  // namespace

void floatToInteger(const float* in, std::size_t count, int bits, std::uint8_t* out) {
  convertAny<false>(in, 1, count, bits, out);
}

void floatToInteger(const float* in, std::size_t stride, std::size_t count, int bits, std::uint8_t* out) {
  if (stride == 1) {
    convertAny<false>(in, 1, count, bits, out);
  } else {
    convertAny<true>(in, stride, count, bits, out);
  }
}

}  // namespace convert
