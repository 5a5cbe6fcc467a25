// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/common/art/EmbeddedPicture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "plugins/common/art/ByteReader.h"
#include "plugins/common/art/FlacPicture.h"
#include "plugins/common/art/Id3Picture.h"
#include "plugins/common/art/Mp4Picture.h"

namespace art {
namespace {

// Empty when there is no whole ID3v2 tag at offset.
std::vector<Picture> id3At(ByteReader& file, std::uint64_t offset) {
  std::vector<std::uint8_t> tag;
  if (!readId3Tag(file, offset, tag)) return {};
  return id3Pictures(tag);
}

// Chunks of an IFF-style container from `from` to `to`: the ID3 chunk's tag.
// sizeBytes 4 or 8, big- or little-endian; chunks are padded to even sizes.
std::vector<Picture> id3Chunk(ByteReader& file, std::uint64_t from, std::uint64_t to, int sizeBytes, bool bigEndian) {
  std::uint64_t at = from;
  const std::uint64_t header = 4 + static_cast<std::uint64_t>(sizeBytes);
  // The loop stops on a short read or on a chunk whose size runs past `to`; at + header <= to
  // keeps to - at - header from wrapping.
  while (at + header <= to) {
    std::uint8_t h[12];
    if (!file.readAt(at, h, header)) break;
    std::uint64_t size = 0;
    if (sizeBytes == 8) {
      size = bigEndian ? be64(h + 4) : le64(h + 4);
    } else {
      size = bigEndian ? be32(h + 4) : le32(h + 4);
    }
    if (size > to - at - header) break;
    // The first ID3 chunk, named in either case, ends the search even when its tag holds no
    // picture.
    if (std::memcmp(h, "ID3 ", 4) == 0 || std::memcmp(h, "id3 ", 4) == 0) return id3At(file, at + header);
    // Odd sizes take a pad byte, so a 5-byte chunk at 12 with 4-byte sizes puts the next chunk at
    // 12 + 8 + 5 + 1 = 26.
    at += header + size + (size & 1);
  }
  return {};
}

}  // namespace

// Prefers the first non-empty front cover (type 3), then the first non-empty picture of any type;
// taking the list by value lets the pick be moved out.
Picture pickFront(std::vector<Picture> pictures) {
  for (Picture& p : pictures)
    if (p.type == 3 && !p.empty()) return std::move(p);
  for (Picture& p : pictures)
    if (!p.empty()) return std::move(p);
  return {};
}

Picture readEmbeddedPicture(const std::string& path) {
  ByteReader file(path);
  // h is sized for the 28 bytes the DSD header needs, while the other checks use only the first
  // 12.
  std::uint8_t h[28];
  if (!file.ok() || !file.readAt(0, h, 12)) return {};
  if (std::memcmp(h, "ID3", 3) == 0) {
    std::vector<std::uint8_t> tag;
    std::vector<Picture> found;
    if (readId3Tag(file, 0, tag)) found = id3Pictures(tag);
    // A FLAC stream may follow a leading tag that holds no picture.
    if (found.empty() && tag.size() >= 10) found = flacPictures(file, tag.size());
    return pickFront(std::move(found));
  }
  if (std::memcmp(h, "fLaC", 4) == 0) return pickFront(flacPictures(file, 0));
  // An MP4 file starts with an ftyp box, whose type sits at byte 4.
  if (std::memcmp(h + 4, "ftyp", 4) == 0) return pickFront(mp4Pictures(file));
  if (std::memcmp(h, "DSD ", 4) == 0) {
    // The metadata pointer sits at byte 20 of the DSD chunk; zero means none.
    if (!file.readAt(0, h, 28)) return {};
    const std::uint64_t metadata = le64(h + 20);
    return metadata != 0 ? pickFront(id3At(file, metadata)) : Picture{};
  }
  if (std::memcmp(h, "FRM8", 4) == 0) {
    // DSDIFF counts 8-byte big-endian sizes from byte 12, and the form type fills bytes 12..15, so
    // chunks start at 16; the end is clamped to the file size.
    const std::uint64_t end = std::min(file.size(), 12 + be64(h + 4));
    return pickFront(id3Chunk(file, 16, end, 8, true));
  }
  if (std::memcmp(h, "FORM", 4) == 0 && (std::memcmp(h + 8, "AIFF", 4) == 0 || std::memcmp(h + 8, "AIFC", 4) == 0)) {
    // A FORM size counts from byte 8 and chunks start after the form type at 12; RIFF below works
    // the same way with little-endian sizes.
    const std::uint64_t end = std::min<std::uint64_t>(file.size(), 8 + std::uint64_t{be32(h + 4)});
    return pickFront(id3Chunk(file, 12, end, 4, true));
  }
  if (std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVE", 4) == 0) {
    const std::uint64_t end = std::min<std::uint64_t>(file.size(), 8 + std::uint64_t{le32(h + 4)});
    return pickFront(id3Chunk(file, 12, end, 4, false));
  }
  return {};
}

}  // namespace art
