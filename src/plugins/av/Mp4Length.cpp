// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/av/Mp4Length.h"

#include <cstring>
#include <vector>

#include "platform/file/File.h"
#include "plugins/av/Mp4Boxes.h"

namespace {

using mp4box::be;
using mp4box::Box;
using mp4box::children;
using mp4box::find;
using mp4box::readPayload;

// Timescale and duration of an mvhd or mdhd payload (versions 0 and 1).
bool timescaleAndDuration(const std::vector<std::uint8_t>& p, std::uint64_t& timescale, std::uint64_t& duration) {
  // Version 1 has 8-byte creation and modification times, so the timescale sits at 20 and an
  // 8-byte duration at 24; version 0 has 4-byte times, which puts them at 12 and 16.
  if (p.size() >= 32 && p[0] == 1) {
    timescale = be(&p[20], 4);
    duration = be(&p[24], 8);
  } else if (p.size() >= 20 && p[0] == 0) {
    timescale = be(&p[12], 4);
    duration = be(&p[16], 4);
  } else {
    return false;
  }
  // A zero timescale counts as failure, so the later divisions by either timescale never divide by
  // zero.
  return timescale != 0;
}

__extension__ using Wide = unsigned __int128;

std::uint64_t scaled(std::uint64_t value, std::uint64_t from, std::uint32_t to) {
  // The 128-bit product keeps value * to from overflowing, and adding from / 2 rounds to nearest;
  // 9983 at 1000 scaled to 44100 gives (440250300 + 500) / 1000 = 440250.
  return static_cast<std::uint64_t>((static_cast<Wide>(value) * to + from / 2) / from);
}

}  // namespace

std::optional<std::uint64_t> mp4PlayedFrames(const std::string& path, std::uint32_t rate) {
  platform::File f;
  if (rate == 0 || !f.open(path)) return std::nullopt;
  const std::vector<Box> top = children(f, 0, f.size());
  const Box* moov = find(top, "moov");
  if (moov == nullptr) return std::nullopt;
  const std::vector<Box> inMoov = children(f, moov->payload, moov->payload + moov->size);
  std::vector<std::uint8_t> p;
  std::uint64_t movieScale = 0;
  std::uint64_t movieDuration = 0;
  const Box* mvhd = find(inMoov, "mvhd");
  // mvhd gives the movie timescale, in which the edit durations are counted.
  if (mvhd == nullptr || !readPayload(f, *mvhd, p, 64) || !timescaleAndDuration(p, movieScale, movieDuration)) {
    return std::nullopt;
  }
  // Only the first track whose handler is sound is measured, because every path after the handler
  // check returns.
  for (const Box& trak : inMoov) {
    if (std::memcmp(trak.type, "trak", 4) != 0) continue;
    const std::vector<Box> inTrak = children(f, trak.payload, trak.payload + trak.size);
    const Box* mdia = find(inTrak, "mdia");
    const Box* edts = find(inTrak, "edts");
    if (mdia == nullptr) continue;
    const std::vector<Box> inMdia = children(f, mdia->payload, mdia->payload + mdia->size);
    const Box* hdlr = find(inMdia, "hdlr");
    // The hdlr payload holds version and flags, then a 4-byte field, then the handler type at byte
    // 8.
    if (hdlr == nullptr || !readPayload(f, *hdlr, p, 12) || p.size() < 12 || std::memcmp(&p[8], "soun", 4) != 0) {
      continue;
    }
    std::uint64_t mediaScale = 0;
    std::uint64_t mediaDuration = 0;
    const Box* mdhd = find(inMdia, "mdhd");
    if (mdhd == nullptr || !readPayload(f, *mdhd, p, 64) || !timescaleAndDuration(p, mediaScale, mediaDuration)) {
      return std::nullopt;
    }
    if (edts == nullptr) return std::nullopt;
    const std::vector<Box> inEdts = children(f, edts->payload, edts->payload + edts->size);
    const Box* elst = find(inEdts, "elst");
    // Only 64 bytes of elst are read, so at most four version-0 entries or two version-1 entries
    // are looked at.
    if (elst == nullptr || !readPayload(f, *elst, p, 64)) return std::nullopt;
    // The first entry that plays media (an empty edit has media time -1).
    const bool wide = !p.empty() && p[0] == 1;
    // An entry holds segment duration, media time and rate: 4+4+4 bytes in version 0 and 8+8+4 in
    // version 1.
    const std::size_t entryBytes = wide ? 20 : 12;
    const std::uint64_t count = p.size() >= 8 ? be(&p[4], 4) : 0;
    for (std::size_t i = 0; i < count && 8 + (i + 1) * entryBytes <= p.size(); ++i) {
      const std::uint8_t* e = &p[8 + i * entryBytes];
      const std::uint64_t segment = wide ? be(e, 8) : be(e, 4);
      // The version-0 media time goes through int32_t so that FFFFFFFF reads as -1 and not as
      // 4294967295.
      const auto mediaTime = static_cast<std::int64_t>(wide ? be(e + 8, 8) : static_cast<std::int32_t>(be(e + 4, 4)));
      if (mediaTime < 0) continue;
      if (static_cast<std::uint64_t>(mediaTime) >= mediaDuration) return std::nullopt;
      const std::uint64_t media = scaled(mediaDuration - static_cast<std::uint64_t>(mediaTime), mediaScale, rate);
      const std::uint64_t edit = scaled(segment, movieScale, rate);
      // One unit of the movie timescale, in frames, rounded up.
      const std::uint64_t rounding = (rate + movieScale - 1) / movieScale;
      // With rate 44100, media timescale 44100, media duration 442368, media time 2112, movie
      // timescale 1000 and segment 9983, media is 440256, edit is 440250 and rounding is 45;
      // 440295 is not below 440256, so 440256 is returned.
      return edit + rounding < media ? edit : media;
    }
    return std::nullopt;
  }
  return std::nullopt;
}
