// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/common/id3v2/ApeTag.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file/File.h"
#include "plugins/common/id3v2/Genres.h"

namespace tags {
namespace {

// The footer is 32 bytes and starts with the 8-byte "APETAGEX" preamble.
constexpr std::uint64_t kFooterBytes = 32;
// Items beyond this are pictures or junk; text tags are far smaller.
constexpr std::uint64_t kMaxTagBytes = 1u << 20;

// Little-endian 32-bit read.
std::uint32_t le32(const std::uint8_t* b) {
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

// Maps an item key to the field it fills, ignoring case but not length, so "TitleX" matches
// nothing. Both album artist spellings and "Year" map to existing fields. Keys with no field give
// null.
std::string* fieldFor(audioTagInfo_t& tags, std::string_view key) {
  struct Name {
    const char* key;
    std::string audioTagInfo_t::*field;
  };
  static constexpr Name kNames[] = {{"Title", &audioTagInfo_t::title},
                                    {"Artist", &audioTagInfo_t::artist},
                                    {"Album", &audioTagInfo_t::album},
                                    {"Album Artist", &audioTagInfo_t::albumArtist},
                                    {"AlbumArtist", &audioTagInfo_t::albumArtist},
                                    {"Track", &audioTagInfo_t::trackNumber},
                                    {"Disc", &audioTagInfo_t::discNumber},
                                    {"Year", &audioTagInfo_t::date},
                                    {"Genre", &audioTagInfo_t::genre},
                                    {"Composer", &audioTagInfo_t::composer}};
  for (const Name& n : kNames) {
    if (std::strlen(n.key) == key.size() && ::strncasecmp(n.key, key.data(), key.size()) == 0) return &(tags.*n.field);
  }
  return nullptr;
}

bool footerAt(platform::File& file, std::uint64_t at, std::uint8_t (&footer)[kFooterBytes]) {
  // False on a failed seek, a short read or a missing preamble.
  return file.seek(at) && file.read(footer, kFooterBytes) == kFooterBytes && std::memcmp(footer, "APETAGEX", 8) == 0;
}

}  // namespace

bool readApeTag(platform::File& file, std::uint64_t fileSize, audioTagInfo_t& tags) {
  std::uint8_t footer[kFooterBytes];
  std::uint64_t footerPos = 0;
  // The footer is looked for at the very end, then just before a 128-byte ID3v1 tag. The size
  // tests keep both positions from going below zero.
  if (fileSize >= kFooterBytes && footerAt(file, fileSize - kFooterBytes, footer)) {
    footerPos = fileSize - kFooterBytes;
  } else if (fileSize >= kFooterBytes + 128 && footerAt(file, fileSize - 128 - kFooterBytes, footer)) {
    footerPos = fileSize - 128 - kFooterBytes;
  } else {
    return false;
  }
  // The size counts the items and this footer, not an optional header.
  const std::uint64_t tagBytes = le32(footer + 12);
  const std::uint32_t count = le32(footer + 16);
  // The tag must hold at least the footer, must not exceed kMaxTagBytes and must not start before
  // the file. For example, footerPos 1000 with tagBytes 232 reads 200 item bytes from offset 800.
  if (tagBytes < kFooterBytes || tagBytes > kMaxTagBytes || tagBytes > footerPos + kFooterBytes) return false;
  std::vector<char> items(static_cast<std::size_t>(tagBytes - kFooterBytes));
  if (!file.seek(footerPos + kFooterBytes - tagBytes) || file.read(items.data(), items.size()) != items.size()) {
    return false;
  }
  audioTagInfo_t found;
  std::size_t at = 0;
  // Each item is a 4-byte value size, 4-byte flags, a NUL-ended key and the value. at + 8 < size
  // leaves room for the header and at least one key byte. A count larger than the items present
  // just stops at the end.
  for (std::uint32_t i = 0; i < count && at + 8 < items.size(); ++i) {
    const std::uint32_t valueBytes = le32(reinterpret_cast<const std::uint8_t*>(items.data() + at));
    const std::uint32_t flags = le32(reinterpret_cast<const std::uint8_t*>(items.data() + at + 4));
    const std::size_t keyStart = at + 8;
    const void* nul = std::memchr(items.data() + keyStart, 0, items.size() - keyStart);
    if (nul == nullptr) break;
    const std::size_t keyEnd = static_cast<std::size_t>(static_cast<const char*>(nul) - items.data());
    // The value must fit after the key's NUL. The test is written as a subtraction so that a huge
    // size cannot wrap.
    if (valueBytes > items.size() - keyEnd - 1) break;
    const std::string_view key(items.data() + keyStart, keyEnd - keyStart);
    const std::string_view value(items.data() + keyEnd + 1, valueBytes);
    // at is advanced before the type test so that skipped items are stepped over.
    at = keyEnd + 1 + valueBytes;
    // Bits 1-2 give the item type; only UTF-8 text (0) is text.
    if (((flags >> 1) & 3u) != 0) continue;
    std::string* field = fieldFor(found, key);
    if (field == nullptr) continue;
    std::size_t start = 0;
    // NUL separates multiple values: "A\0B" appends "A" then "B", and appendValue drops empty
    // pieces.
    while (start <= value.size()) {
      const std::size_t end = std::min(value.find('\0', start), value.size());
      appendValue(*field, value.substr(start, end - start));
      start = end + 1;
    }
  }
  // Only empty fields take what was found, so earlier tags win. True is returned even when no item
  // matched.
  for (auto member : {&audioTagInfo_t::title, &audioTagInfo_t::artist, &audioTagInfo_t::album,
                      &audioTagInfo_t::albumArtist, &audioTagInfo_t::trackNumber, &audioTagInfo_t::discNumber,
                      &audioTagInfo_t::date, &audioTagInfo_t::genre, &audioTagInfo_t::composer}) {
    if ((tags.*member).empty()) tags.*member = std::move(found.*member);
  }
  return true;
}

}  // namespace tags
