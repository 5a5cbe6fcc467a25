// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/common/dsd/DsdTransforms.h"

#include <algorithm>
#include <cstring>

#include "samples/BitMirror.h"

namespace dsd {
namespace {

#if defined(__SSE2__)
// Unaligned 16-byte SSE2 load and store, so group and out need no particular alignment.
inline __m128i load16(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store16(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
#endif

// m bytes of each channel block of one group, interleaved and mirrored.
void convertGroup(const std::uint8_t* group, std::size_t blockBytes, std::size_t m, int channels, std::uint8_t* out) {
  // Channel ch's byte p sits at group + ch * blockBytes + p and lands, mirrored, at out[p *
  // channels + ch]. Three passes share p: 16 bytes at a time with SSE2 for mono and stereo, then 8
  // at a time, then single bytes. Each pass starts where the previous one stopped, so m of 21 in
  // stereo takes 16, then none, then 5.
  const auto c = static_cast<std::size_t>(channels);
  std::size_t p = 0;
#if defined(__SSE2__)
  if (channels == 1) {
    for (; p + 16 <= m; p += 16) store16(out + p, mirror16(load16(group + p)));
  } else if (channels == 2) {
    for (; p + 16 <= m; p += 16) {
      const __m128i l = mirror16(load16(group + p));
      const __m128i r = mirror16(load16(group + blockBytes + p));
      // unpacklo interleaves bytes 0 to 7 of l and r into 16 output bytes, and unpackhi does the
      // same for bytes 8 to 15.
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
      // Byte k of each word goes to output pair k, left first.
      for (int k = 0; k < 8; ++k) {
        o[2 * k] = static_cast<std::uint8_t>(l >> (8 * k));
        o[2 * k + 1] = static_cast<std::uint8_t>(r >> (8 * k));
      }
    }
  } else {
    // For other channel counts, each channel's byte k is placed at a stride of channels.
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
  // Remaining bytes are converted one at a time; for more than two channels without a full word of
  // 8, this does all of them.
  for (; p < m; ++p) {
    for (std::size_t ch = 0; ch < c; ++ch) out[p * c + ch] = mirror(group[ch * blockBytes + p]);
  }
}

// Index + 1 of the last non-zero byte, or 0 when all are zero.
std::size_t usedLength(const std::uint8_t* bytes, std::size_t n) {
  while (n > 0 && bytes[n - 1] == 0) --n;
  // Bytes 5 0 0 give 1, and all zeros give 0.
  return n;
}

}  // namespace

std::size_t dsfBlocksToStream(const std::uint8_t* data, std::size_t n, int channels, bool atEnd, std::uint8_t* out) {
  if (channels <= 0) return 0;
  const auto c = static_cast<std::size_t>(channels);
  const std::size_t groupBytes = c * kDsfBlockBytes;
  const std::size_t groups = n / groupBytes;
  const std::size_t rest = n % groupBytes;

  // Padding is judged on channel 0 of the last group only. A channel 0 block that is all zeros
  // keeps its full length. If channel 0 ends in 96 zero bytes, 4000 bytes per channel are kept,
  // which is 8000 in stereo.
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
    // A partial group is split evenly and any remainder byte is dropped: 1001 bytes in stereo
    // gives 500 per channel. Those are then trimmed of channel 0's trailing zeros unless all of
    // them are zero.
    const std::size_t per = rest / c;
    std::size_t count = per;
    const std::size_t used = usedLength(data + groups * groupBytes, per);
    if (used > 0) count = used;
    convertGroup(data + groups * groupBytes, per, count, channels, out + produced);
    produced += count * c;
  }
  // Each group writes no more than it reads, so produced never exceeds n.
  return produced;
}

void spreadNative(const std::uint8_t* stream, int bytes, int channels, std::uint8_t* const* out, int outChannels,
                  int startByte) {
  if (bytes <= 0 || channels <= 0) return;
  // Stream channels beyond the output count are read past but not written.
  const int written = std::min(channels, outChannels);
  const auto c = static_cast<std::size_t>(channels);
  for (int ch = 0; ch < written; ++ch) {
    std::uint8_t* dst = out[ch] + startByte;
    const std::uint8_t* src = stream + ch;
    if (channels == 1) {
      std::memcpy(dst, src, static_cast<std::size_t>(bytes));
    } else {
      // Takes every channels-th stream byte from the channel's own offset.
      for (int j = 0; j < bytes; ++j) dst[j] = src[static_cast<std::size_t>(j) * c];
    }
  }
  // Mono output to a device with two or more buffers copies channel 0 into buffer 1.
  if (channels == 1 && outChannels >= 2)
    std::memcpy(out[1] + startByte, out[0] + startByte, static_cast<std::size_t>(bytes));
}

}  // namespace dsd
