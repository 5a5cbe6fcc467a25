// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/av/Mp4Boxes.h"

#include <algorithm>
#include <cstring>

#include "platform/file/File.h"

namespace mp4box {

// Reads `bytes` bytes as one big-endian number, up to 8 so it fits; for 00 00 01 00 and 4 it gives
// 256.
std::uint64_t be(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

std::vector<Box> children(platform::File& f, std::uint64_t from, std::uint64_t to) {
  std::vector<Box> out;
  // The 4096-box cap bounds the walk on damaged files, and at + 8 <= to keeps to - at from
  // wrapping below zero.
  for (std::uint64_t at = from; at + 8 <= to && out.size() < 4096;) {
    std::uint8_t h[16];
    if (!f.seek(at) || f.read(h, 8) != 8) break;
    std::uint64_t size = be(h, 4);
    std::uint64_t header = 8;
    // Size 1 means a 64-bit size follows the type, making a 16-byte header; size 0 means the box
    // runs to `to`.
    if (size == 1) {
      if (f.read(h + 8, 8) != 8) break;
      size = be(h + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = to - at;
    }
    // A size smaller than its own header, or one running past `to`, stops the walk and keeps the
    // boxes already found.
    if (size < header || size > to - at) break;
    Box b;
    std::memcpy(b.type, h + 4, 4);
    b.payload = at + header;
    b.size = size - header;
    out.push_back(b);
    at += size;
  }
  return out;
}

// Returns the first match; the pointer points into `boxes` and is good only while that vector
// lives.
const Box* find(const std::vector<Box>& boxes, const char* type) {
  for (const Box& b : boxes) {
    if (std::memcmp(b.type, type, 4) == 0) return &b;
  }
  return nullptr;
}

bool readPayload(platform::File& f, const Box& b, std::vector<std::uint8_t>& out, std::size_t most) {
  out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(b.size, most)));
  return f.seek(b.payload) && f.read(out.data(), out.size()) == out.size();
}

}  // namespace mp4box
