// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/common/art/Id3Picture.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace art {
namespace {

// FF 00 stands for FF wherever the writer had to break a false sync.
std::vector<std::uint8_t> resync(const std::uint8_t* p, std::size_t n) {
  std::vector<std::uint8_t> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(p[i]);
    // FF 00 E0 becomes FF E0, while an FF not followed by 00, or the final byte, is kept as it is.
    if (p[i] == 0xFF && i + 1 < n && p[i + 1] == 0x00) ++i;
  }
  return out;
}

// Offset just past a text terminated in the given encoding, or npos.
std::size_t skipText(const std::vector<std::uint8_t>& b, std::size_t at, std::uint8_t encoding) {
  // Encodings 1 and 2 are UTF-16, ended by two zero bytes at an even distance from at; 0 and 3 end
  // on a single zero byte.
  if (encoding == 1 || encoding == 2) {
    for (std::size_t i = at; i + 1 < b.size(); i += 2)
      if (b[i] == 0 && b[i + 1] == 0) return i + 2;
    return std::string::npos;
  }
  for (std::size_t i = at; i < b.size(); ++i)
    if (b[i] == 0) return i + 1;
  return std::string::npos;
}

std::string mimeOfV22Format(const std::vector<std::uint8_t>& b, std::size_t at) {
  // parseBody checks that b holds at least six bytes before this reads three from offset 1.
  std::string format(reinterpret_cast<const char*>(b.data() + at), 3);
  for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Case is ignored, and any other format leaves the MIME type empty.
  if (format == "PNG") return "image/png";
  if (format == "JPG") return "image/jpeg";
  return {};
}

bool parseBody(const std::vector<std::uint8_t>& b, bool v22, Picture& out) {
  // The smallest body that can pass holds the encoding, the MIME field (three format bytes in
  // v2.2, a lone terminator otherwise), the picture type and one more byte.
  if (b.size() < (v22 ? 6u : 4u)) return false;
  const std::uint8_t encoding = b[0];
  if (encoding > 3) return false;
  std::size_t at = 1;
  if (v22) {
    out.mimeType = mimeOfV22Format(b, at);
    at += 3;
  } else {
    // The MIME type is always Latin-1 text ended by one zero, whatever the frame's encoding.
    const std::size_t end = skipText(b, at, 0);
    if (end == std::string::npos) return false;
    out.mimeType.assign(reinterpret_cast<const char*>(b.data() + at), end - 1 - at);
    at = end;
  }
  if (at >= b.size()) return false;
  out.type = b[at++];
  // The description is skipped in the frame's own encoding, and at least one byte of picture data
  // must follow it.
  at = skipText(b, at, encoding);
  if (at == std::string::npos || at >= b.size()) return false;
  out.data.assign(b.begin() + static_cast<std::ptrdiff_t>(at), b.end());
  return true;
}

}  // namespace

std::vector<Picture> id3Pictures(const std::vector<std::uint8_t>& tag) {
  std::vector<Picture> found;
  if (tag.size() < 10 || std::memcmp(tag.data(), "ID3", 3) != 0) return found;
  const int major = tag[3];
  const std::uint8_t flags = tag[5];
  if (major < 2 || major > 4) return found;
  // The declared size leaves out the 10-byte header, and end is clamped to the bytes actually
  // held.
  const std::size_t declared = syncsafe32(tag.data() + 6);
  const std::size_t end = std::min(tag.size(), 10 + declared);
  std::vector<std::uint8_t> body(tag.begin() + 10, tag.begin() + static_cast<std::ptrdiff_t>(end));
  // Before 2.4 the unsynchronisation flag covers the whole tag.
  if ((flags & 0x80) != 0 && major < 4) body = resync(body.data(), body.size());
  std::size_t at = 0;
  // A v2.3 extended-header size leaves out its own four bytes, hence + 4, while a v2.4 one is
  // syncsafe and counts them.
  if ((flags & 0x40) != 0 && major >= 3 && body.size() >= 4) {
    const std::size_t ext = major == 4 ? syncsafe32(body.data()) : be32(body.data()) + 4;
    at = ext;
  }
  const bool v22 = major == 2;
  const std::size_t headerBytes = v22 ? 6 : 10;
  // A frame header is 3 ID and 3 size bytes in v2.2, and 4 ID, 4 size and 2 flag bytes in later
  // versions; only v2.4 sizes are syncsafe.
  while (at + headerBytes <= body.size()) {
    const std::uint8_t* h = body.data() + at;
    if (h[0] == 0) break;  // padding
    std::size_t size = 0;
    std::uint16_t frameFlags = 0;
    if (v22) {
      size = (std::size_t{h[3]} << 16) | (std::size_t{h[4]} << 8) | h[5];
    } else {
      size = major == 4 ? syncsafe32(h + 4) : be32(h + 4);
      frameFlags = static_cast<std::uint16_t>((h[8] << 8) | h[9]);
    }
    at += headerBytes;
    // A frame that runs past the body ends the walk, keeping the pictures already found.
    if (size > body.size() - at) break;
    const bool isPicture = v22 ? std::memcmp(h, "PIC", 3) == 0 : std::memcmp(h, "APIC", 4) == 0;
    // Compressed or encrypted frames are passed over.
    const std::uint16_t unreadable = major == 4 ? 0x000C : 0x00C0;
    if (isPicture && (frameFlags & unreadable) == 0) {
      std::size_t skip = 0;
      if (major == 3 && (frameFlags & 0x0020) != 0) skip = 1;  // group id
      if (major == 4 && (frameFlags & 0x0040) != 0) skip = 1;
      if (major == 4 && (frameFlags & 0x0001) != 0) skip += 4;  // data length indicator
      // skip <= size keeps the copied range inside the frame; the v2.4 frame unsync flag 0x0002 is
      // undone only after the extra bytes are cut.
      if (skip <= size) {
        std::vector<std::uint8_t> frame(body.begin() + static_cast<std::ptrdiff_t>(at + skip),
                                        body.begin() + static_cast<std::ptrdiff_t>(at + size));
        if (major == 4 && (frameFlags & 0x0002) != 0) frame = resync(frame.data(), frame.size());
        Picture p;
        if (parseBody(frame, v22, p)) found.push_back(std::move(p));
      }
    }
    // Frames that are not pictures are stepped over by their size alone.
    at += size;
  }
  return found;
}

bool readId3Tag(ByteReader& file, std::uint64_t offset, std::vector<std::uint8_t>& tag) {
  std::uint8_t h[10];
  if (!file.readAt(offset, h, sizeof h) || std::memcmp(h, "ID3", 3) != 0) return false;
  // A syncsafe size is at most 2^28 - 1, so 10 + size cannot overflow; readAt fails when the tag
  // runs past the end of the file or over its size cap.
  const std::uint64_t size = syncsafe32(h + 6);
  return file.readAt(offset, tag, 10 + size);
}

}  // namespace art
