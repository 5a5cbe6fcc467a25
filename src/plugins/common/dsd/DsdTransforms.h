#pragma once

#include <cstddef>
#include <cstdint>

// Pure transforms of DSD bytes on their way from a file to the device buffers.
// The stream between a read body and delivery is interleaved, one byte per
// channel per stream frame, earliest DSD sample in bit 7.
namespace dsd {

inline constexpr std::uint8_t kSilence = 0x69;
inline constexpr std::uint8_t kMarkerEven = 0x05;
inline constexpr std::uint8_t kMarkerOdd = 0xFA;
inline constexpr std::size_t kDsfBlockBytes = 4096;

constexpr std::uint8_t dopMarker(long index) { return (index & 1) == 0 ? kMarkerEven : kMarkerOdd; }

// Reverses the bit order of a byte (DSF stores the earliest sample in bit 0).
constexpr std::uint8_t mirror(std::uint8_t b) {
  b = static_cast<std::uint8_t>(((b >> 1) & 0x55) | ((b & 0x55) << 1));
  b = static_cast<std::uint8_t>(((b >> 2) & 0x33) | ((b & 0x33) << 2));
  return static_cast<std::uint8_t>((b >> 4) | (b << 4));
}

// DSF block groups (per channel 4096 LSB-first bytes) to the interleaved
// MSB-first stream. When atEnd is set the zero padding at the end of the last
// group is dropped, decided on channel 0 and applied to every channel. A
// trailing partial group (never in a valid file) is split evenly per channel.
// Returns the bytes written to out (at most n).
std::size_t dsfBlocksToStream(const std::uint8_t* data, std::size_t n, int channels, bool atEnd, std::uint8_t* out);

// Native output: `bytes` stream frames into the per-channel buffers from
// startByte. Channels past outChannels are skipped; mono also fills buffer 1.
void spreadNative(const std::uint8_t* stream, int bytes, int channels, std::uint8_t* const* out, int outChannels,
                  int startByte);

// DoP output: each output frame takes two stream frames (2 x channels bytes)
// and writes one little-endian sample of bytesOut (2, 3 or 4) per channel at
// frame index startFrame + i; the marker follows the index in the buffer.
void packDop(const std::uint8_t* stream, int frames, int channels, std::uint8_t* const* out, int outChannels,
             int startFrame, int bytesOut);

// DSD silence in the same places the two above write.
void fillNativeSilence(std::uint8_t* const* out, int channels, int outChannels, int startByte, int bytes);
void fillDopSilence(std::uint8_t* const* out, int channels, int outChannels, int startFrame, int frames, int bytesOut);

}  // namespace dsd
