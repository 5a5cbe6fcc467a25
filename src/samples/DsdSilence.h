// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// DSD silence and the DoP markers. Native output: one byte per channel per
// eight DSD samples, frame units are DSD samples. DoP: the DSD bytes carried in
// PCM samples whose top byte is the marker, alternating with the frame index.
namespace dsd {

inline constexpr std::uint8_t kSilence = 0x69;
inline constexpr std::uint8_t kMarkerEven = 0x05;
inline constexpr std::uint8_t kMarkerOdd = 0xFA;

constexpr std::uint8_t dopMarker(long index) { return (index & 1) == 0 ? kMarkerEven : kMarkerOdd; }

// Silence bytes [startByte, startByte + bytes) of the first min(channels,
// outChannels) buffers; a mono source also fills buffer 1.
void fillNativeSilence(std::uint8_t* const* out, int channels, int outChannels, int startByte, int bytes);
// DoP silence in frames [startFrame, startFrame + frames) of samples bytesOut
// (2, 3 or 4) wide, in the same buffers; the marker follows the frame index.
void fillDopSilence(std::uint8_t* const* out, int channels, int outChannels, int startFrame, int frames, int bytesOut);

}  // namespace dsd
