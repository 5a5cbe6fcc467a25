#include "plugins/common/dsd/DsdTransforms.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dsd {
namespace {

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

inline __m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
#endif

// m bytes of each channel block of one group, interleaved and mirrored.
void convertGroup(const std::uint8_t* group, std::size_t blockBytes, std::size_t m, int channels, std::uint8_t* out) {
  const auto c = static_cast<std::size_t>(channels);
  std::size_t p = 0;
#if defined(__SSE2__)
  if (channels == 1) {
    for (; p + 16 <= m; p += 16) store16(out + p, mirror16(load16(group + p)));
  } else if (channels == 2) {
    for (; p + 16 <= m; p += 16) {
      const __m128i l = mirror16(load16(group + p));
      const __m128i r = mirror16(load16(group + blockBytes + p));
      store16(out + 2 * p, _mm_unpacklo_epi8(l, r));
      store16(out + 2 * p + 16, _mm_unpackhi_epi8(l, r));
    }
  }
#endif
  if (channels == 2) {
    const std::uint8_t* left = group;
    const std::uint8_t* right = group + blockBytes;
    for (; p + 8 <= m; p += 8) {
      std::uint64_t l = 0;
      std::uint64_t r = 0;
      std::memcpy(&l, left + p, 8);
      std::memcpy(&r, right + p, 8);
      l = mirror8(l);
      r = mirror8(r);
      std::uint8_t* o = out + p * 2;
      for (int k = 0; k < 8; ++k) {
        o[2 * k] = static_cast<std::uint8_t>(l >> (8 * k));
        o[2 * k + 1] = static_cast<std::uint8_t>(r >> (8 * k));
      }
    }
  } else {
    for (; p + 8 <= m; p += 8) {
      std::uint8_t* o = out + p * c;
      for (std::size_t ch = 0; ch < c; ++ch) {
        std::uint64_t v = 0;
        std::memcpy(&v, group + ch * blockBytes + p, 8);
        v = mirror8(v);
        for (std::size_t k = 0; k < 8; ++k) o[k * c + ch] = static_cast<std::uint8_t>(v >> (8 * k));
      }
    }
  }
  for (; p < m; ++p) {
    for (std::size_t ch = 0; ch < c; ++ch) out[p * c + ch] = mirror(group[ch * blockBytes + p]);
  }
}

// Index + 1 of the last non-zero byte, or 0 when all are zero.
std::size_t usedLength(const std::uint8_t* bytes, std::size_t n) {
  while (n > 0 && bytes[n - 1] == 0) --n;
  return n;
}

}  // namespace

std::size_t dsfBlocksToStream(const std::uint8_t* data, std::size_t n, int channels, bool atEnd, std::uint8_t* out) {
  if (channels <= 0) return 0;
  const auto c = static_cast<std::size_t>(channels);
  const std::size_t groupBytes = c * kDsfBlockBytes;
  const std::size_t groups = n / groupBytes;
  const std::size_t rest = n % groupBytes;

  std::size_t last = kDsfBlockBytes;
  if (atEnd && groups > 0) {
    const std::size_t used = usedLength(data + (groups - 1) * groupBytes, kDsfBlockBytes);
    if (used > 0) last = used;
  }
  std::size_t produced = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t m = g + 1 == groups ? last : kDsfBlockBytes;
    convertGroup(data + g * groupBytes, kDsfBlockBytes, m, channels, out + produced);
    produced += m * c;
  }
  if (rest > 0) {
    const std::size_t per = rest / c;
    std::size_t count = per;
    const std::size_t used = usedLength(data + groups * groupBytes, per);
    if (used > 0) count = used;
    convertGroup(data + groups * groupBytes, per, count, channels, out + produced);
    produced += count * c;
  }
  return produced;
}

void spreadNative(const std::uint8_t* stream, int bytes, int channels, std::uint8_t* const* out, int outChannels,
                  int startByte) {
  if (bytes <= 0 || channels <= 0) return;
  const int written = std::min(channels, outChannels);
  const auto c = static_cast<std::size_t>(channels);
  for (int ch = 0; ch < written; ++ch) {
    std::uint8_t* dst = out[ch] + startByte;
    const std::uint8_t* src = stream + ch;
    if (channels == 1) {
      std::memcpy(dst, src, static_cast<std::size_t>(bytes));
    } else {
      for (int j = 0; j < bytes; ++j) dst[j] = src[static_cast<std::size_t>(j) * c];
    }
  }
  if (channels == 1 && outChannels >= 2)
    std::memcpy(out[1] + startByte, out[0] + startByte, static_cast<std::size_t>(bytes));
}

namespace {

template <int BytesOut>
void packChannel(const std::uint8_t* stream, int frames, std::size_t channels, std::size_t ch, std::uint8_t* dst,
                 int startFrame) {
  const std::size_t step = 2 * channels;
  const std::uint8_t* src = stream + ch;
  for (int i = 0; i < frames; ++i) {
    const std::uint8_t b1 = src[0];
    const std::uint8_t b2 = src[channels];
    const std::uint8_t m = dopMarker(static_cast<long>(startFrame) + i);
    if constexpr (BytesOut == 4) {
      dst[0] = 0x00;
      dst[1] = b2;
      dst[2] = b1;
      dst[3] = m;
    } else if constexpr (BytesOut == 3) {
      dst[0] = b2;
      dst[1] = b1;
      dst[2] = m;
    } else {
      dst[0] = b1;
      dst[1] = m;
    }
    src += step;
    dst += BytesOut;
  }
}

}  // namespace

void packDop(const std::uint8_t* stream, int frames, int channels, std::uint8_t* const* out, int outChannels,
             int startFrame, int bytesOut) {
  if (frames <= 0 || channels <= 0) return;
  const int written = std::min(channels, outChannels);
  const auto c = static_cast<std::size_t>(channels);
  const long offset = static_cast<long>(startFrame) * bytesOut;
  for (int ch = 0; ch < written; ++ch) {
    std::uint8_t* dst = out[ch] + offset;
    const auto index = static_cast<std::size_t>(ch);
    switch (bytesOut) {
      case 2: packChannel<2>(stream, frames, c, index, dst, startFrame); break;
      case 3: packChannel<3>(stream, frames, c, index, dst, startFrame); break;
      case 4: packChannel<4>(stream, frames, c, index, dst, startFrame); break;
      default: break;
    }
  }
  if (channels == 1 && outChannels >= 2) {
    std::memcpy(out[1] + offset, out[0] + offset,
                static_cast<std::size_t>(frames) * static_cast<std::size_t>(bytesOut));
  }
}

void fillNativeSilence(std::uint8_t* const* out, int channels, int outChannels, int startByte, int bytes) {
  if (bytes <= 0) return;
  int written = std::min(channels, outChannels);
  if (channels == 1 && outChannels >= 2) written = 2;
  for (int ch = 0; ch < written; ++ch) std::memset(out[ch] + startByte, kSilence, static_cast<std::size_t>(bytes));
}

void fillDopSilence(std::uint8_t* const* out, int channels, int outChannels, int startFrame, int frames, int bytesOut) {
  if (frames <= 0 || bytesOut <= 0) return;
  int written = std::min(channels, outChannels);
  if (channels == 1 && outChannels >= 2) written = 2;
  for (int ch = 0; ch < written; ++ch) {
    std::uint8_t* dst = out[ch] + static_cast<long>(startFrame) * bytesOut;
    for (int i = 0; i < frames; ++i) {
      std::memset(dst, kSilence, static_cast<std::size_t>(bytesOut - 1));
      dst[bytesOut - 1] = dopMarker(static_cast<long>(startFrame) + i);
      dst += bytesOut;
    }
  }
}

}  // namespace dsd
