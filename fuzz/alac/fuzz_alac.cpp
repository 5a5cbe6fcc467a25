// SPDX-License-Identifier: GPL-3.0-or-later
// ALAC packets through the decoder wrapper: a configuration box, then
// packets, each checked against the layout the stream was opened with.
// Input: channels, depth selector, box length, box, then packets of
// [length (2 bytes, big-endian)][bytes].
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugins/alac/AlacDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const unsigned channels = 1u + data[0] % 8u;
  static constexpr unsigned kBits[] = {16, 24, 32};
  const unsigned bits = kBits[data[1] % 3u];
  const std::size_t boxSize = data[2];
  data += 3;
  size -= 3;
  if (boxSize == 0 || boxSize > size) return 0;
  AlacDecoder decoder;
  if (decoder.init(data, boxSize, channels, bits) != 0) return 0;
  data += boxSize;
  size -= boxSize;
  constexpr unsigned kMaxFrames = 4096;
  std::vector<std::uint8_t> out(std::size_t{kMaxFrames} * channels * (bits / 8));
  // A guard past the end: a write beyond the capacity the wrapper was given shows.
  out.resize(out.size() + 64, 0xA5);
  const std::size_t capacity = out.size() - 64;
  while (size >= 2) {
    const std::size_t length = (std::size_t{data[0]} << 8) | data[1];
    data += 2;
    size -= 2;
    if (length == 0 || length > size) break;
    unsigned frames = 0;
    if (decoder.decode(data, length, out.data(), capacity, kMaxFrames, frames) == 0 &&
        std::size_t{frames} * channels * (bits / 8) > capacity) {
      __builtin_trap();
    }
    for (std::size_t i = capacity; i < out.size(); ++i) {
      if (out[i] != 0xA5) __builtin_trap();
    }
    data += length;
    size -= length;
  }
  return 0;
}
