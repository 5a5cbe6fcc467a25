// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/common/art/FlacPicture.h"

#include <cstring>

namespace art {

bool parseFlacPicture(const std::vector<std::uint8_t>& block, Picture& out) {
  const std::uint8_t* p = block.data();
  const std::uint64_t n = block.size();
  std::uint64_t at = 0;
  // at never exceeds n, so n - at cannot wrap; each field is a 4-byte big-endian number.
  const auto field = [&](std::uint32_t& v) {
    if (n - at < 4) return false;
    v = be32(p + at);
    at += 4;
    return true;
  };
  std::uint32_t type = 0;
  std::uint32_t len = 0;
  // The body holds picture type, MIME length and text, description length and text, four 4-byte
  // numbers, then data length and data; each length is checked against the bytes left before it is
  // used.
  if (!field(type) || !field(len) || len > n - at) return false;
  out.mimeType.assign(reinterpret_cast<const char*>(p + at), len);
  at += len;
  if (!field(len) || len > n - at) return false;  // description, not kept
  at += len;
  if (n - at < 16) return false;  // width, height, depth, colours
  at += 16;
  if (!field(len) || len > n - at || len > kMaxPictureBytes) return false;
  out.type = static_cast<int>(type);
  out.data.assign(p + at, p + at + len);
  return true;
}

std::vector<Picture> flacPictures(ByteReader& file, std::uint64_t offset) {
  std::vector<Picture> found;
  std::uint8_t magic[4];
  if (!file.readAt(offset, magic, 4) || std::memcmp(magic, "fLaC", 4) != 0) return found;
  std::uint64_t at = offset + 4;
  for (;;) {
    std::uint8_t h[4];
    if (!file.readAt(at, h, 4)) break;
    // A block header is a last-block flag bit, a 7-bit type and a 24-bit length.
    const bool last = (h[0] & 0x80) != 0;
    const int type = h[0] & 0x7F;
    const std::uint64_t length = (std::uint64_t{h[1]} << 16) | (std::uint64_t{h[2]} << 8) | h[3];
    at += 4;
    // Type 6 is PICTURE; a block that fails to read or parse is dropped and the walk goes on.
    if (type == 6) {
      std::vector<std::uint8_t> block;
      Picture p;
      if (file.readAt(at, block, length) && parseFlacPicture(block, p)) found.push_back(std::move(p));
    }
    at += length;
    // The walk also ends on type 127, which is not a valid block type, and on a header read past
    // the end of the file.
    if (last || type == 127) break;
  }
  return found;
}

}  // namespace art
