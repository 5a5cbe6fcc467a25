// SPDX-License-Identifier: GPL-3.0-or-later
#include "samples/DopPacking.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "samples/DsdSilence.h"

namespace dsd {
namespace {

// Takes this channel's byte from two consecutive stream frames (b1 earlier, b2 later) and stores
// them little-endian under the marker, so b1 sits just below the marker. With two bytes out, only
// b1 fits and b2 is dropped.
template <int BytesOut>
void packChannel(const std::uint8_t* stream, int frames, std::size_t channels, std::size_t ch, std::uint8_t* dst,
                 int startFrame) {
  // Each output frame consumes two stream frames; for stereo the source pointer advances 4 bytes
  // per frame.
  const std::size_t step = 2 * channels;
  const std::uint8_t* src = stream + ch;
  for (int i = 0; i < frames; ++i) {
    const std::uint8_t b1 = src[0];
    // `src[channels]` is the same channel one stream frame later.
    const std::uint8_t b2 = src[channels];
    // The marker follows the absolute frame index, so blocks packed at different startFrame values
    // continue one alternation.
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
  // This is the byte position of frame startFrame; for example, frame 10 with 3-byte samples
  // starts at byte 30.
  const long offset = static_cast<long>(startFrame) * bytesOut;
  for (int ch = 0; ch < written; ++ch) {
    std::uint8_t* dst = out[ch] + offset;
    const auto index = static_cast<std::size_t>(ch);
    switch (bytesOut) {
      case 2: packChannel<2>(stream, frames, c, index, dst, startFrame); break;
      case 3: packChannel<3>(stream, frames, c, index, dst, startFrame); break;
      case 4: packChannel<4>(stream, frames, c, index, dst, startFrame); break;
      // Any other width writes nothing for this channel.
      default: break;
    }
  }
  // Buffer 1 is copied from buffer 0 after packing, so a mono stream fills both buffers.
  if (channels == 1 && outChannels >= 2) {
    std::memcpy(out[1] + offset, out[0] + offset,
                static_cast<std::size_t>(frames) * static_cast<std::size_t>(bytesOut));
  }
}

void packDopFinalHalf(const std::uint8_t* half, int channels, std::uint8_t* const* out, int outChannels, int frame,
                      int bytesOut) {
  if (channels <= 0) return;
  // The missing second stream frame is filled with kSilence, so packChannel still has a later byte
  // to read. For stereo, [L, R] becomes [L, R, kSilence, kSilence].
  std::vector<std::uint8_t> stream(half, half + channels);
  stream.resize(2 * static_cast<std::size_t>(channels), kSilence);
  packDop(stream.data(), 1, channels, out, outChannels, frame, bytesOut);
}

}  // namespace dsd
