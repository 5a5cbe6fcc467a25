// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/common/art/Mp4Picture.h"

#include <cstring>
#include <optional>

namespace art {
namespace {

struct Box {
  std::uint64_t body = 0;  // offset of the payload
  std::uint64_t end = 0;   // offset just past the box
};

// The first child named id between from and to.
std::optional<Box> findBox(ByteReader& file, std::uint64_t from, std::uint64_t to, const char* id) {
  std::uint64_t at = from;
  while (at + 8 <= to) {
    std::uint8_t h[16];
    if (!file.readAt(at, h, 8)) return std::nullopt;
    std::uint64_t size = be32(h);
    std::uint64_t header = 8;
    if (size == 1) {
      if (!file.readAt(at + 8, h + 8, 8)) return std::nullopt;
      size = be64(h + 8);
      header = 16;
    } else if (size == 0) {
      size = to - at;
    }
    if (size < header || size > to - at) return std::nullopt;
    if (std::memcmp(h + 4, id, 4) == 0) return Box{at + header, at + size};
    at += size;
  }
  return std::nullopt;
}

std::string mimeOfDataType(std::uint32_t type) {
  switch (type) {
    case 13: return "image/jpeg";
    case 14: return "image/png";
    case 27: return "image/bmp";
    default: return {};
  }
}

}  // namespace

std::vector<Picture> mp4Pictures(ByteReader& file) {
  std::vector<Picture> found;
  auto moov = findBox(file, 0, file.size(), "moov");
  if (!moov) return found;
  auto udta = findBox(file, moov->body, moov->end, "udta");
  if (!udta) return found;
  auto meta = findBox(file, udta->body, udta->end, "meta");
  if (!meta) return found;
  // meta is a full box in MP4 (four bytes of version and flags) but not in
  // QuickTime files; the handler box that comes first tells which.
  std::uint8_t peek[12];
  std::uint64_t children = meta->body;
  if (file.readAt(meta->body, peek, sizeof peek) && std::memcmp(peek + 8, "hdlr", 4) == 0) children += 4;
  auto ilst = findBox(file, children, meta->end, "ilst");
  if (!ilst) return found;
  auto covr = findBox(file, ilst->body, ilst->end, "covr");
  if (!covr) return found;
  std::uint64_t at = covr->body;
  while (auto data = findBox(file, at, covr->end, "data")) {
    std::uint8_t h[8];  // type indicator, locale
    if (data->end - data->body >= 8 && file.readAt(data->body, h, 8)) {
      Picture p;
      p.mimeType = mimeOfDataType(be32(h) & 0x00FFFFFF);
      p.type = 3;  // covr holds the cover
      const std::uint64_t n = data->end - data->body - 8;
      if (n <= kMaxPictureBytes && file.readAt(data->body + 8, p.data, n) && !p.empty()) found.push_back(std::move(p));
    }
    at = data->end;
  }
  return found;
}

}  // namespace art
