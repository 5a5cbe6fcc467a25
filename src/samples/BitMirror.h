// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Reversing the bit order of bytes: DSF stores the earliest DSD sample in bit
// 0, the stream to the device carries it in bit 7.
namespace dsd {

constexpr std::uint8_t mirror(std::uint8_t b) {
  b = static_cast<std::uint8_t>(((b >> 1) & 0x55) | ((b & 0x55) << 1));
  b = static_cast<std::uint8_t>(((b >> 2) & 0x33) | ((b & 0x33) << 2));
  return static_cast<std::uint8_t>((b >> 4) | (b << 4));
}

// mirror() on eight bytes at once; the masks keep every bit inside its byte.
inline std::uint64_t mirror8(std::uint64_t v) {
  v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
  v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
  return ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
}

#if defined(__SSE2__)
// mirror() on sixteen bytes; 16-bit lane shifts are safe because the masks
// drop every bit that crosses into the neighbouring byte.
inline __m128i mirror16(__m128i v) {
  const __m128i m1 = _mm_set1_epi8(0x55);
  const __m128i m2 = _mm_set1_epi8(0x33);
  const __m128i m4 = _mm_set1_epi8(0x0F);
  v = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 1), m1), _mm_slli_epi16(_mm_and_si128(v, m1), 1));
  v = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 2), m2), _mm_slli_epi16(_mm_and_si128(v, m2), 2));
  return _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 4), m4), _mm_slli_epi16(_mm_and_si128(v, m4), 4));
}

#endif

}  // namespace dsd
