// SPDX-License-Identifier: GPL-3.0-or-later
#include "samples/DsdSilence.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace dsd {

void fillNativeSilence(std::uint8_t* const* out, int channels, int outChannels, int startByte, int bytes) {
  if (bytes <= 0) return;
  int written = std::min(channels, outChannels);
  // A mono source covers two buffers, matching the copy into buffer 1 that the packing and
  // spreading code does.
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
      // Every byte below the top one is silence, and the top byte holds the marker.
      std::memset(dst, kSilence, static_cast<std::size_t>(bytesOut - 1));
      // The marker comes from the absolute frame index, so silence keeps packDop's alternation;
      // for example, startFrame 3 begins with kMarkerOdd.
      dst[bytesOut - 1] = dopMarker(static_cast<long>(startFrame) + i);
      dst += bytesOut;
    }
  }
}

}  // namespace dsd
