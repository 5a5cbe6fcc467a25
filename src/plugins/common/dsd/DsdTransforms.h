// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

// Pure transforms of DSD bytes on their way from a file to the device buffers:
// DSF blocks to the stream, and the stream to native output.
// The stream between a read body and delivery is interleaved, one byte per
// channel per stream frame, earliest DSD sample in bit 7.
namespace dsd {

inline constexpr std::size_t kDsfBlockBytes = 4096;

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

}  // namespace dsd
