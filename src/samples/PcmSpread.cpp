// SPDX-License-Identifier: GPL-3.0-or-later
#include "samples/PcmSpread.h"

#include <algorithm>
#include <cstring>

namespace samples {
namespace {

// Widening writes Out−In zero bytes low and the source above them. For example, 16-bit 0x1234 into
// 4 bytes becomes bytes 00 00 34 12, value 0x12340000. Narrowing copies only the top Out bytes and
// drops the low In−Out ones.
template <int In, int Out>
void spreadChannel(const std::uint8_t* src, int frames, int frameBytes, std::uint8_t* dst) {
  for (int f = 0; f < frames; ++f) {
    if constexpr (Out >= In) {
      if constexpr (Out > In) std::memset(dst, 0, Out - In);
      std::memcpy(dst + (Out - In), src, In);
    } else {
      std::memcpy(dst, src + (In - Out), Out);
    }
    // The source steps over a whole interleaved frame, while the destination steps one sample,
    // because each output buffer holds a single channel.
    src += frameBytes;
    dst += Out;
  }
}

// Turns the output width into a template argument so the copy sizes are constants. Any bytesOut
// other than 2, 3 or 4 writes nothing on this path.
template <int In>
void spreadChannelTo(int bytesOut, const std::uint8_t* src, int frames, int frameBytes, std::uint8_t* dst) {
  switch (bytesOut) {
    case 2: spreadChannel<In, 2>(src, frames, frameBytes, dst); break;
    case 3: spreadChannel<In, 3>(src, frames, frameBytes, dst); break;
    case 4: spreadChannel<In, 4>(src, frames, frameBytes, dst); break;
    default: break;
  }
}

void spreadOne(int bytesIn, int bytesOut, const std::uint8_t* src, int frames, int frameBytes, std::uint8_t* dst) {
  switch (bytesIn) {
    case 1: spreadChannelTo<1>(bytesOut, src, frames, frameBytes, dst); break;
    case 2: spreadChannelTo<2>(bytesOut, src, frames, frameBytes, dst); break;
    case 3: spreadChannelTo<3>(bytesOut, src, frames, frameBytes, dst); break;
    case 4: spreadChannelTo<4>(bytesOut, src, frames, frameBytes, dst); break;
    // Unlike the templated cases, this loop accepts any positive bytesOut.
    default: {
      // Any other width: the same rule, byte by byte.
      for (int f = 0; f < frames; ++f) {
        const std::uint8_t* s = src + static_cast<long>(f) * frameBytes;
        std::uint8_t* d = dst + static_cast<long>(f) * bytesOut;
        if (bytesOut >= bytesIn) {
          std::memset(d, 0, static_cast<size_t>(bytesOut - bytesIn));
          std::memcpy(d + (bytesOut - bytesIn), s, static_cast<size_t>(bytesIn));
        } else {
          std::memcpy(d, s + (bytesIn - bytesOut), static_cast<size_t>(bytesOut));
        }
      }
    }
  }
}

}  // namespace

void spreadFrames(const std::uint8_t* src, int frames, int channels, int bytesIn, std::uint8_t* const* out,
                  int outChannels, int outFrameOffset, int bytesOut) {
  if (frames <= 0 || channels <= 0 || bytesIn <= 0 || bytesOut <= 0) return;
  // For example, stereo 24-bit gives 6 bytes per frame, with channel c starting at byte 3c of each
  // frame.
  const int frameBytes = channels * bytesIn;
  const int written = std::min(channels, outChannels);
  const long offset = static_cast<long>(outFrameOffset) * bytesOut;
  for (int c = 0; c < written; ++c) {
    // The offset `c * bytesIn` picks the channel inside the first frame, and frameBytes then walks
    // that channel through the later frames.
    spreadOne(bytesIn, bytesOut, src + c * bytesIn, frames, frameBytes, out[c] + offset);
  }
  // Buffer 1 duplicates buffer 0 for mono, written after buffer 0 is complete.
  if (channels == 1 && outChannels >= 2) {
    std::memcpy(out[1] + offset, out[0] + offset, static_cast<size_t>(frames) * static_cast<size_t>(bytesOut));
  }
}

void fillSilence(std::uint8_t* const* out, int channels, int outChannels, int frameOffset, int frames, int bytesOut,
                 std::uint8_t value) {
  if (frames <= 0 || bytesOut <= 0) return;
  int written = std::min(channels, outChannels);
  // Two buffers for mono, matching the duplicate that spreadFrames writes.
  if (channels == 1 && outChannels >= 2) written = 2;
  const size_t bytes = static_cast<size_t>(frames) * static_cast<size_t>(bytesOut);
  for (int c = 0; c < written; ++c) std::memset(out[c] + static_cast<long>(frameOffset) * bytesOut, value, bytes);
}

}  // namespace samples
