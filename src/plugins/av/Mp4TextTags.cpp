// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/av/Mp4TextTags.h"

#include <cstring>
#include <vector>

#include "platform/file/File.h"
#include "plugins/av/Mp4Boxes.h"
#include "plugins/common/id3v2/Genres.h"

namespace {

using mp4box::Box;

// No text value comes near this; a longer one is left out.
constexpr std::size_t kMaxValueBytes = 64 * 1024;
// Compared with the low 24 bits of a data box's first word, where 1 marks UTF-8 text.
constexpr std::uint32_t kUtf8 = 1;

// Maps an item's four-character type to the field it fills through pointers to members, and gives
// null for types not in the table.
std::string* fieldOf(audioTagInfo_t& tags, const char* type) {
  // The literals are split after \xA9 where the next letter is a hex digit, as in "ART", "alb" and
  // "day", because a hex escape would otherwise swallow it.
  const struct {
    const char* type;
    std::string audioTagInfo_t::*field;
  } items[] = {{"\xA9nam", &audioTagInfo_t::title},
               {"\xA9"
                "ART",
                &audioTagInfo_t::artist},
               {"\xA9"
                "alb",
                &audioTagInfo_t::album},
               {"aART", &audioTagInfo_t::albumArtist},
               {"\xA9"
                "day",
                &audioTagInfo_t::date},
               {"\xA9gen", &audioTagInfo_t::genre},
               {"\xA9wrt", &audioTagInfo_t::composer}};
  for (const auto& item : items) {
    if (std::memcmp(type, item.type, 4) == 0) return &(tags.*item.field);
  }
  return nullptr;
}

}  // namespace

audioTagInfo_t mp4TextTags(const std::string& path) {
  audioTagInfo_t tags;
  platform::File f;
  if (!f.open(path)) return tags;
  // Each level is listed with children and searched for the next one (moov, udta, meta, ilst), and
  // a missing level leaves every field empty.
  const auto top = mp4box::children(f, 0, f.size());
  const Box* moov = mp4box::find(top, "moov");
  if (moov == nullptr) return tags;
  const auto inMoov = mp4box::children(f, moov->payload, moov->payload + moov->size);
  const Box* udta = mp4box::find(inMoov, "udta");
  if (udta == nullptr) return tags;
  const auto inUdta = mp4box::children(f, udta->payload, udta->payload + udta->size);
  const Box* meta = mp4box::find(inUdta, "meta");
  if (meta == nullptr || meta->size < 4) return tags;
  // A full box in MP4 files (version and flags first), a plain one in QuickTime's.
  std::vector<std::uint8_t> peek;
  // When bytes 8..11 of the payload read "hdlr", a child box header starts at byte 4, so the first
  // four bytes are version and flags and are passed over.
  const bool full =
      mp4box::readPayload(f, *meta, peek, 12) && peek.size() == 12 && std::memcmp(&peek[8], "hdlr", 4) == 0;
  const std::uint64_t first = meta->payload + (full ? 4 : 0);
  const auto inMeta = mp4box::children(f, first, meta->payload + meta->size);
  const Box* ilst = mp4box::find(inMeta, "ilst");
  if (ilst == nullptr) return tags;
  for (const Box& item : mp4box::children(f, ilst->payload, ilst->payload + ilst->size)) {
    std::string* field = fieldOf(tags, item.type);
    if (field == nullptr) continue;
    std::string joined;
    // Every data box of an item is read, so an item with several values gathers them all in file
    // order.
    for (const Box& data : mp4box::children(f, item.payload, item.payload + item.size)) {
      std::vector<std::uint8_t> body;
      // Payloads under 8 bytes hold no value, and ones over the cap are skipped whole rather than
      // cut short.
      if (std::memcmp(data.type, "data", 4) != 0 || data.size < 8 || data.size > kMaxValueBytes + 8 ||
          !mp4box::readPayload(f, data, body, kMaxValueBytes + 8)) {
        continue;
      }
      // Type indicator (UTF-8 text is 1), locale, then the value.
      if ((mp4box::be(body.data(), 4) & 0x00FFFFFF) != kUtf8) continue;
      // The value is every byte after the 8-byte type and locale, passed to tags::appendValue.
      tags::appendValue(joined, std::string(body.begin() + 8, body.end()));
    }
    // An item with no UTF-8 value leaves its field as it was.
    if (!joined.empty()) *field = joined;
  }
  return tags;
}
