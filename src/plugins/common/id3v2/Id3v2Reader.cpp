// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/common/id3v2/Id3v2Reader.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "contract/IStringConverter.h"
#include "framework/StringConverter.h"
#include "platform/file/File.h"

namespace id3v2 {
namespace {

enum class Field { None, Title, Artist, Album, AlbumArtist };

Field fieldOf(std::uint32_t id, bool v22) {
  if (v22) {
    switch (id) {
      case 0x545432: return Field::Title;        // TT2
      case 0x545031: return Field::Artist;       // TP1
      case 0x54414C: return Field::Album;        // TAL
      case 0x545032: return Field::AlbumArtist;  // TP2
      default: return Field::None;
    }
  }
  switch (id) {
    case 0x54495432: return Field::Title;        // TIT2
    case 0x54504531: return Field::Artist;       // TPE1
    case 0x54414C42: return Field::Album;        // TALB
    case 0x54504532: return Field::AlbumArtist;  // TPE2
    default: return Field::None;
  }
}

std::string* target(audioTagInfo_t& tags, Field field) {
  switch (field) {
    case Field::Title: return &tags.title;
    case Field::Artist: return &tags.artist;
    case Field::Album: return &tags.album;
    case Field::AlbumArtist: return &tags.albumArtist;
    default: return nullptr;
  }
}

// Encoding byte first, then the text with its terminators; a frame that
// converts nothing leaves the field as it was.
void convertText(const std::vector<char>& body, std::string& field, IStringConverter& converter) {
  if (body.empty()) return;
  const char* text = body.data() + 1;
  const int len = static_cast<int>(body.size() - 1);
  std::string out;
  bool ok = false;
  switch (static_cast<unsigned char>(body[0])) {
    case 0: ok = converter.ansiToUtf8(out, text, len); break;
    case 1: ok = converter.utf16BomToUtf8(out, text, len); break;
    case 2: ok = converter.utf16BeToUtf8(out, text, len); break;
    case 3: ok = converter.toUtf8(out, text, len); break;
    default: break;
  }
  if (ok) field = std::move(out);
}

ErrorCode walk(const TagHeader& header, audioTagInfo_t& tags, platform::File& file, IStringConverter& converter,
               bool v22) {
  const std::uint64_t headerBytes = v22 ? 6 : 10;
  std::uint64_t remaining = header.tagSize;
  while (remaining >= headerBytes) {
    std::uint8_t h[10];
    if (file.read(h, headerBytes) != headerBytes) return InvalidTag;
    std::uint32_t id = 0;
    std::uint64_t size = 0;
    if (v22) {
      id = (std::uint32_t{h[0]} << 16) | (std::uint32_t{h[1]} << 8) | h[2];
      size = (std::uint32_t{h[3]} << 16) | (std::uint32_t{h[4]} << 8) | h[5];
    } else {
      id = bigEndian32(h);
      size = header.majorVersion == 4 ? syncsafeSize(h + 4) : bigEndian32(h + 4);
    }
    if (id == 0) break;  // padding
    if (headerBytes + size > remaining) return InvalidTag;
    std::string* field = target(tags, fieldOf(id, v22));
    if (field != nullptr && size <= static_cast<std::uint64_t>(INT_MAX)) {
      std::vector<char> body;
      try {
        body.resize(static_cast<std::size_t>(size));
      } catch (const std::bad_alloc&) {
        return ErrorCodes::OutOfMemory;
      }
      if (file.read(body.data(), body.size()) != body.size()) return InvalidTag;
      convertText(body, *field, converter);
    } else if (!file.seek(file.position() + size)) {
      return InvalidTag;
    }
    remaining -= headerBytes + size;
  }
  return 0;
}

}  // namespace

std::uint32_t syncsafeSize(const std::uint8_t* b) {
  return ((std::uint32_t{b[0]} * 128 + b[1]) * 128 + b[2]) * 128 + b[3];
}

std::uint32_t bigEndian32(const std::uint8_t* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

ErrorCode readTagHeader(platform::File& file, TagHeader& header) {
  std::uint8_t h[10];
  if (file.read(h, sizeof h) != sizeof h) return ErrorCodes::InvalidHeader;
  if (std::memcmp(h, "ID3", 3) != 0) return ErrorCodes::InvalidHeader;
  if (h[3] < 2 || h[3] > 4) return InvalidTag;
  header.majorVersion = h[3];
  header.revision = h[4];
  header.tagSize = syncsafeSize(h + 6);
  const std::uint64_t afterHeader = file.position();
  const std::uint64_t fileSize = file.size();
  if (!file.seek(afterHeader)) return InvalidTag;
  if (fileSize < afterHeader || header.tagSize > fileSize - afterHeader) return InvalidTag;
  return 0;
}

ErrorCode readFramesV23(const TagHeader& header, audioTagInfo_t& tags, platform::File& file,
                        IStringConverter& converter) {
  return walk(header, tags, file, converter, false);
}

ErrorCode readFramesV22(const TagHeader& header, audioTagInfo_t& tags, platform::File& file,
                        IStringConverter& converter) {
  return walk(header, tags, file, converter, true);
}

ErrorCode readTag(platform::File& file, audioTagInfo_t& tags, IStringConverter& converter) {
  TagHeader header;
  if (const ErrorCode result = readTagHeader(file, header); result != 0) return result;
  return header.majorVersion == 2 ? readFramesV22(header, tags, file, converter)
                                  : readFramesV23(header, tags, file, converter);
}

ErrorCode readTag(platform::File& file, audioTagInfo_t& tags) { return readTag(file, tags, StringConverter::shared()); }

}  // namespace id3v2
