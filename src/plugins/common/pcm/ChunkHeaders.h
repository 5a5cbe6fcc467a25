// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {
class File;
}

// Chunk headers of a RIFF or IFF file. The walk asks for a few bytes at a
// time; one window read serves every header inside it, so a file of many
// small chunks costs a handful of reads rather than a seek and a read each.
namespace chunks {

// Four printable ASCII characters. Anything else (a zero-filled tail, a
// damaged copy) is not a chunk, and the walk ends there.
inline bool isChunkId(const std::uint8_t* id) {
  for (int i = 0; i < 4; ++i)
    if (id[i] < 0x20 || id[i] > 0x7E) return false;
  return true;
}

class HeaderReader {
 public:
  HeaderReader(platform::File& file, std::uint64_t fileSize) : file_(file), size_(fileSize) {}
  // The n bytes at position; false when they are not all in the file. Leaves
  // the file position anywhere: seek before reading a body.
  bool read(std::uint64_t position, std::uint8_t* dest, std::size_t n);
  // Reads made on the file so far.
  std::size_t fileReads() const { return reads_; }

 private:
  static constexpr std::size_t kWindow = 64 * 1024;
  platform::File& file_;
  std::uint64_t size_;
  std::vector<std::uint8_t> window_;
  std::uint64_t windowStart_ = 0;
  std::size_t reads_ = 0;
};

}  // namespace chunks
