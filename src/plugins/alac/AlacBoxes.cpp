// SPDX-License-Identifier: GPL-3.0-or-later
// The MP4 box walk of AlacSource: stream description, packet tables, audio
// data position and text tags, plus the codec check.
#include <new>
#include <string>

#include "plugins/alac/AlacSource.h"
#include "plugins/common/id3v2/Genres.h"

namespace {

// Packs four characters big-endian, as box types are stored, so fourcc("moov") equals be32 applied
// to the bytes "moov".
constexpr std::uint32_t fourcc(const char (&s)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[3]));
}

// Only the types in isContainer below are walked into as plain containers. meta is listed
// separately because its payload begins with 4 bytes of version and flags.
constexpr std::uint32_t kMoov = fourcc("moov"), kTrak = fourcc("trak"), kMdia = fourcc("mdia"), kMinf = fourcc("minf"),
                        kStbl = fourcc("stbl"), kUdta = fourcc("udta"), kIlst = fourcc("ilst"), kMeta = fourcc("meta"),
                        kMdhd = fourcc("mdhd"), kStsd = fourcc("stsd"), kStts = fourcc("stts"), kStsz = fourcc("stsz"),
                        kStco = fourcc("stco"), kCo64 = fourcc("co64"), kMdat = fourcc("mdat"), kAlac = fourcc("alac"),
                        kData = fourcc("data"), kAart = fourcc("aART");
constexpr std::uint32_t kNam = 0xA96E616D, kArt = 0xA9415254, kAlb = 0xA9616C62, kDay = 0xA9646179, kGen = 0xA967656E,
                        kWrt = 0xA9777274;
constexpr std::uint32_t kTrkn = fourcc("trkn"), kDisk = fourcc("disk"), kGnre = fourcc("gnre");

std::uint32_t be32(const std::uint8_t* b) {
  return (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
         (static_cast<std::uint32_t>(b[2]) << 8) | b[3];
}
std::uint64_t be64(const std::uint8_t* b) { return (static_cast<std::uint64_t>(be32(b)) << 32) | be32(b + 4); }

// True only when all n bytes arrive; a short read counts as failure.
bool readExact(platform::File& f, void* dest, std::size_t n) { return f.read(dest, n) == n; }

bool readBe32(platform::File& f, std::uint32_t& v) {
  std::uint8_t b[4];
  if (!readExact(f, b, 4)) return false;
  v = be32(b);
  return true;
}

bool isContainer(std::uint32_t type) {
  return type == kMoov || type == kTrak || type == kMdia || type == kMinf || type == kStbl || type == kUdta ||
         type == kIlst;
}

bool isTextTag(std::uint32_t type) {
  return type == kNam || type == kArt || type == kAlb || type == kAart || type == kDay || type == kGen ||
         type == kWrt || type == kTrkn || type == kDisk || type == kGnre;
}

// gen and gnre both write to genre, so whichever item the walk reaches last wins. The null default
// is never hit from analizeInfoTags, which is only reached for types accepted by isTextTag.
std::string* tagField(audioTagInfo_t& tags, std::uint32_t type) {
  switch (type) {
    case kNam: return &tags.title;
    case kArt: return &tags.artist;
    case kAlb: return &tags.album;
    case kAart: return &tags.albumArtist;
    case kDay: return &tags.date;
    case kGen:
    case kGnre: return &tags.genre;
    case kWrt: return &tags.composer;
    case kTrkn: return &tags.trackNumber;
    case kDisk: return &tags.discNumber;
    default: return nullptr;
  }
}

// trkn and disk hold binary numbers: two reserved bytes, the number, the
// count (0 when unknown). Shown as "3" or "3/12".
std::string numberPair(const std::string& data) {
  if (data.size() < 4) return {};
  const auto at = [&](std::size_t i) {
    return (static_cast<unsigned>(static_cast<unsigned char>(data[i])) << 8) | static_cast<unsigned char>(data[i + 1]);
  };
  std::string out = std::to_string(at(2));
  if (data.size() >= 6 && at(4) != 0) out += "/" + std::to_string(at(4));
  return out;
}

}  // namespace

// Clears every field the box walk fills. Without this, tables and the mdat position from an
// earlier file would carry over into the next one.
void AlacSource::resetWalk() {
  totalBytes = 0;
  frameTable.clear();
  sizeTablePos = 0;
  packetCount = 0;
  cookiePos = 0;
  cookieSize = 0;
  mdatOffset = 0;
  mdatSize = 0;
  haveMdat = false;
  chunkOffsets.clear();
}

// Records the file length before the walk starts, because analizeSTTS bounds packet counts by it.
bool AlacSource::AnalyzeMP4FileFormat(audioInfo_t* outInfo, audioTagInfo_t* outTags, platform::File& f,
                                      std::uint64_t fileBytes) {
  fileLength = fileBytes;
  return analizeChildBoxes(outInfo, outTags, f, 0, fileBytes, 0, 1);
}

// Reads the 32-bit size, which counts the header itself, and the type. Size checks are left to the
// callers.
bool AlacSource::analyzeBoxHeader(platform::File& f, std::uint64_t& size, std::uint32_t& type) {
  if (!f.isOpen()) {
    reportError(ErrorCodes::FileOpenFailed);
    return false;
  }
  std::uint8_t b[8];
  if (!readExact(f, b, 8)) {
    reportError(BadBox);
    return false;
  }
  size = be32(b);
  type = be32(b + 4);
  return true;
}

// Walks sibling boxes within offset to offset + bytes and hands each payload to analyzeMP4Box,
// which may recurse back here one level deeper. kMaxDepth ends recursion through deeply nested
// containers. The unnamed type parameter is not used.
bool AlacSource::analizeChildBoxes(audioInfo_t* outInfo, audioTagInfo_t* outTags, platform::File& f, std::uint32_t,
                                   std::uint64_t bytes, std::uint64_t offset, int depth) {
  if (depth > kMaxDepth) {
    reportError(BoxFailed);
    return false;
  }
  // Some taggers and downloads leave zeros after the last box. At the top
  // level, a tail too short for a box header is padding, and a size of 0 is
  // a box that runs to the end of the file.
  const bool topLevel = depth == 1;
  while (bytes > 0) {
    if (topLevel && bytes < BOX_HEADER_SIZE) break;
    if (!f.seek(offset)) {
      reportError(ErrorCodes::SeekFailed);
      return false;
    }
    std::uint64_t size = 0;
    std::uint32_t type = 0;
    if (!analyzeBoxHeader(f, size, type)) return false;
    if (topLevel && size == 0) size = bytes;
    // A box that claims more than its parent holds would take the walk outside
    // the parent (and the remaining count below zero).
    if (size < BOX_HEADER_SIZE || size > bytes) {
      reportError(BadBox);
      return false;
    }
    // offset and bytes move past the header and then past the payload, so bytes reaches 0 exactly
    // when the boxes tile their parent.
    offset += BOX_HEADER_SIZE;
    bytes -= BOX_HEADER_SIZE;
    const std::uint64_t payload = size - BOX_HEADER_SIZE;
    // A box that is only a header has nothing to dispatch.
    if (payload > 0) {
      if (analyzeMP4Box(outInfo, outTags, f, type, offset, payload, depth) < 0) {
        reportError(BoxFailed);
        return false;
      }
      offset += payload;
      bytes -= payload;
    }
  }
  return true;
}

// Returns the payload size on success or -1 on failure; the caller checks only the sign. The file
// is positioned at the payload start first, which analizeMDHD relies on because it reads without
// seeking.
std::int64_t AlacSource::analyzeMP4Box(audioInfo_t* outInfo, audioTagInfo_t* outTags, platform::File& f,
                                       std::uint32_t type, std::uint64_t payloadOffset, std::uint64_t payloadSize,
                                       int depth) {
  if (depth > kMaxDepth) {
    reportError(BoxFailed);
    return -1;
  }
  if (!f.seek(payloadOffset)) {
    reportError(ErrorCodes::SeekFailed);
    return -1;
  }
  bool ok = true;
  if (isContainer(type)) {
    ok = analizeChildBoxes(outInfo, outTags, f, type, payloadSize, payloadOffset, depth + 1);
  } else if (type == kMeta) {
    // A meta box with 4 bytes or fewer has no room for children and is skipped.
    if (payloadSize >= 5)
      ok = analizeChildBoxes(outInfo, outTags, f, type, payloadSize - 4, payloadOffset + 4, depth + 1);
  } else if (type == kMdhd) {
    ok = analizeMDHD(outInfo, f, payloadSize);
  } else if (type == kStsd) {
    ok = analizeSTSD(outInfo, f, payloadOffset, payloadSize);
  } else if (type == kStts) {
    ok = analizeSTTS(outInfo, f, payloadOffset, payloadSize);
  } else if (type == kStsz) {
    // The packet tables are read only in a walk that asks for stream info. A tags-only walk, with
    // outInfo null, passes over them.
    ok = outInfo == nullptr || analizeSTSZ(f, payloadOffset, payloadSize);
  } else if (type == kStco || type == kCo64) {
    ok = outInfo == nullptr || analizeChunkOffsets(f, payloadOffset, payloadSize, type == kCo64);
  } else if (isTextTag(type)) {
    ok = analizeInfoTags(outTags, f, type, payloadOffset, payloadSize);
  } else if (type == kMdat) {
    // mdat is not read, only its position and size are kept; a later mdat replaces an earlier one.
    mdatOffset = payloadOffset;
    mdatSize = payloadSize;
    haveMdat = true;
  }
  return ok ? static_cast<std::int64_t>(payloadSize) : -1;
}

bool AlacSource::analizeMDHD(audioInfo_t* outInfo, platform::File& f, std::uint64_t payloadSize) {
  if (outInfo == nullptr) return true;
  std::uint8_t b[32];
  if (payloadSize < 4 || !readExact(f, b, 4)) {
    reportError(BadBox);
    return false;
  }
  // Version 1 carries 64-bit times and duration.
  const bool wide = b[0] == 1;
  const std::size_t rest = wide ? 28 : 16;
  if (payloadSize < 4 + rest || !readExact(f, b + 4, rest)) {
    reportError(BadBox);
    return false;
  }
  // In version 0, the time scale is at 12 and the duration at 16, after version and flags and two
  // 4-byte times. Version 1 widens both times to 8 bytes, which moves the scale to 20 and a 64-bit
  // duration to 24. For example, a scale of 44100 and a duration of 441000 give 10.0 s.
  const std::uint32_t timeScale = wide ? be32(b + 20) : be32(b + 12);
  const std::uint64_t length = wide ? be64(b + 24) : be32(b + 16);
  outInfo->sampleRate = timeScale;
  // A 64-bit duration is truncated to 32 bits here, but the division below uses the full value.
  outInfo->sampleCount = static_cast<std::uint32_t>(length);
  outInfo->duration = timeScale != 0 ? static_cast<double>(length) / static_cast<double>(timeScale) : 0.0;
  return true;
}

bool AlacSource::analizeSTSD(audioInfo_t* outInfo, platform::File& f, std::uint64_t payloadOffset,
                             std::uint64_t payloadSize) {
  if (outInfo == nullptr) return true;
  // Entry header, reserved, channels and sample size, then the configuration
  // box up to the bit depth: 54 bytes after the 8-byte stsd header.
  if (payloadSize < 8 + 54 || !f.seek(payloadOffset + 8)) {
    reportError(BadBox);
    return false;
  }
  std::uint8_t e[54];
  if (!readExact(f, e, sizeof e)) {
    reportError(BadBox);
    return false;
  }
  // The first entry's own size must at least cover its 8-byte header.
  if (be32(e) < 8) {
    reportError(BadBox);
    return false;
  }
  // Both the sample entry type at 4 and the configuration box type at 40 must be alac.
  if (be32(e + 4) != kAlac || be32(e + 40) != kAlac) {
    reportError(NotAlac);
    return false;
  }
  const std::uint16_t channels = static_cast<std::uint16_t>((e[24] << 8) | e[25]);
  // The cookie begins at the configuration box's header, 36 bytes into the entry, and its size is
  // that box's size field.
  cookiePos = payloadOffset + 8 + 36;
  cookieSize = be32(e + 36);
  // The decoder is handed exactly these bytes, so they must lie inside the box.
  if (cookieSize < 36 || cookieSize > payloadSize - 8 - 36) {
    reportError(BadBox);
    return false;
  }
  const std::uint16_t bits = static_cast<std::uint16_t>((e[52] << 8) | e[53]);
  outInfo->channels = channels;
  outInfo->bitsPerSample = bits;
  outInfo->blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
  // Uses sampleRate as it stands when stsd is reached, so it reflects only an mdhd walked before
  // this box.
  outInfo->bitRate = outInfo->sampleRate * channels * bits;
  outInfo->bytesPerSecond = outInfo->bitRate / 8;
  return true;
}

bool AlacSource::analizeSTTS(audioInfo_t* outInfo, platform::File& f, std::uint64_t payloadOffset,
                             std::uint64_t payloadSize) {
  if (outInfo == nullptr) return true;
  std::uint32_t entries = 0;
  // The entry count follows 4 bytes of version and flags. Each entry is 8 bytes, and all of them
  // must fit after the 8-byte table header.
  if (payloadSize < 8 || !f.seek(payloadOffset + 4) || !readBe32(f, entries) ||
      static_cast<std::uint64_t>(entries) * 8 > payloadSize - 8) {
    reportError(BadBox);
    return false;
  }
  // frameTable[k] is the total sample count before packet k, so it starts at 0. For example, one
  // entry of (3, 4096) gives 0, 4096, 8192 and 12288.
  frameTable.clear();
  frameTable.push_back(0);
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < entries; ++i) {
    std::uint32_t count = 0;
    std::uint32_t delta = 0;
    if (!readBe32(f, count) || !readBe32(f, delta)) {
      reportError(BadBox);
      return false;
    }
    // Counts of 2^31 or more are skipped and add no packets.
    if (count >= 0x80000000u) continue;
    // Every packet takes at least a byte of the file: a larger count is a lie
    // that would only cost memory.
    if (frameTable.size() + count > fileLength + 1) {
      reportError(BadBox);
      return false;
    }
    for (std::uint32_t k = 0; k < count; ++k) {
      total += delta;
      frameTable.push_back(total);
    }
  }
  // Total samples times blockAlign is the decoded byte count. For example, 441000 stereo 16-bit
  // samples give 1764000 bytes.
  totalBytes = total * outInfo->blockAlign;
  return true;
}

// Only the count and the table's position are kept; packet sizes are read later from sizeTablePos.
// The count sits at 8, after version and flags and the uniform size field, and 4-byte entries
// begin at 12.
bool AlacSource::analizeSTSZ(platform::File& f, std::uint64_t payloadOffset, std::uint64_t payloadSize) {
  std::uint32_t count = 0;
  if (payloadSize < 12 || !f.seek(payloadOffset + 8) || !readBe32(f, count) ||
      static_cast<std::uint64_t>(count) * 4 > payloadSize - 12) {
    reportError(BadBox);
    return false;
  }
  packetCount = count;
  sizeTablePos = payloadOffset + 12;
  return true;
}

bool AlacSource::analizeChunkOffsets(platform::File& f, std::uint64_t payloadOffset, std::uint64_t payloadSize,
                                     bool wide) {
  std::uint32_t count = 0;
  const std::uint64_t entryBytes = wide ? 8 : 4;
  // entryBytes is 64-bit, so count times entryBytes is computed in 64 bits and cannot overflow.
  if (payloadSize < 8 || !f.seek(payloadOffset + 4) || !readBe32(f, count) || count * entryBytes > payloadSize - 8) {
    reportError(BadBox);
    return false;
  }
  chunkOffsets.clear();
  chunkOffsets.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t b[8];
    if (!readExact(f, b, entryBytes)) {
      reportError(BadBox);
      return false;
    }
    // stco stores 32-bit offsets and co64 64-bit ones; both become 64-bit values here.
    chunkOffsets.push_back(wide ? be64(b) : be32(b));
  }
  return true;
}

// Reads each "data" child of one tag item. Text values are joined by tags::appendValue, and the
// field is replaced only when at least one value was found.
bool AlacSource::analizeInfoTags(audioTagInfo_t* outTags, platform::File& f, std::uint32_t type,
                                 std::uint64_t payloadOffset, std::uint64_t payloadSize) {
  if (outTags == nullptr) return true;
  std::string* field = tagField(*outTags, type);
  std::string joined;
  bool any = false;
  // An item holds one "data" box per value: type indicator and locale, then the value.
  for (std::uint64_t offset = payloadOffset, left = payloadSize; left > 0;) {
    if (!f.seek(offset)) {
      reportError(ErrorCodes::SeekFailed);
      return false;
    }
    std::uint64_t size = 0;
    std::uint32_t child = 0;
    if (!analyzeBoxHeader(f, size, child)) return false;
    // 16 bytes is the 8-byte box header plus the 8 bytes of type indicator and locale skipped
    // below.
    if (size < 16 || size > left) {
      reportError(BadBox);
      return false;
    }
    if (child != kData) {
      // The first box must be a value; later ones may be a name or mean of a free-form item.
      if (!any) {
        reportError(BoxFailed);
        return false;
      }
      offset += size;
      left -= size;
      continue;
    }
    std::uint8_t skip[8];
    if (!readExact(f, skip, 8)) {
      reportError(BadBox);
      return false;
    }
    std::string text;
    try {
      // The value length comes straight from the box size, so an oversized claim is reported as
      // out of memory rather than thrown.
      text.resize(static_cast<std::size_t>(size - 16));
    } catch (const std::bad_alloc&) {
      reportError(ErrorCodes::OutOfMemory);
      return false;
    }
    if (!text.empty() && !readExact(f, text.data(), text.size())) {
      reportError(BadBox);
      return false;
    }
    offset += size;
    left -= size;
    // Number items take only their first data box, and the call returns at once.
    if (type == kTrkn || type == kDisk) {
      *field = numberPair(text);
      return true;
    }
    if (type == kGnre) {
      // The ID3v1 genre number plus one.
      if (text.size() >= 2) {
        // Example: the bytes 00 12 give 18, minus one is 17, which is passed to tags::genreName.
        const int n = ((static_cast<unsigned char>(text[0]) << 8) | static_cast<unsigned char>(text[1])) - 1;
        *field = std::string(tags::genreName(n));
      }
      return true;
    }
    // The text ends at its first NUL, as a C string would.
    text.resize(std::char_traits<char>::length(text.c_str()));
    std::string value;
    // Falls back to the raw bytes when there is no converter or the conversion fails.
    if (textConverter == nullptr || !textConverter->toUtf8(value, text.data(), static_cast<int>(text.size()))) {
      value = text;
    }
    tags::appendValue(joined, value);
    any = true;
  }
  if (any) *field = std::move(joined);
  return true;
}

// A lighter walk than analizeChildBoxes, which reports nothing and returns false on the first
// malformed box. It stops as soon as codecFound is set.
bool AlacSource::checkAlacCodecChildBoxes(platform::File& f, std::uint64_t bytes, std::uint64_t offset, int depth) {
  if (depth > kMaxDepth) return false;
  while (bytes >= BOX_HEADER_SIZE) {
    std::uint8_t b[8];
    if (!f.seek(offset) || !readExact(f, b, 8)) return false;
    const std::uint64_t size = be32(b);
    if (size < BOX_HEADER_SIZE || size > bytes) return false;
    if (size > BOX_HEADER_SIZE && !checkAlacCodecMP4Box(f, be32(b + 4), offset + 8, size - 8, depth)) return false;
    if (codecFound) return true;
    offset += size;
    bytes -= size;
  }
  return true;
}

bool AlacSource::checkAlacCodecMP4Box(platform::File& f, std::uint32_t type, std::uint64_t payloadOffset,
                                      std::uint64_t payloadSize, int depth) {
  if (isContainer(type)) return checkAlacCodecChildBoxes(f, payloadSize, payloadOffset, depth + 1);
  if (type == kMeta) {
    return payloadSize < 5 || checkAlacCodecChildBoxes(f, payloadSize - 4, payloadOffset + 4, depth + 1);
  }
  if (type == kStsd) return checkAlacCodecInStsdBox(f, payloadOffset, payloadSize);
  return true;
}

// Reads the first 44 bytes of the first sample entry, through the configuration box type at 40.
// Both alac types must match, and the configuration size at 36 must not be zero.
bool AlacSource::checkAlacCodecInStsdBox(platform::File& f, std::uint64_t payloadOffset, std::uint64_t payloadSize) {
  std::uint8_t e[44];
  if (payloadSize < 8 + sizeof e || !f.seek(payloadOffset + 8) || !readExact(f, e, sizeof e)) return false;
  if (be32(e) < 8 || be32(e + 4) != kAlac) return false;
  if (be32(e + 40) != kAlac || be32(e + 36) == 0) return false;
  codecFound = true;
  return true;
}

// Clears codecFound before walking and ignores the walk's result. A malformed box met after a
// matching stsd therefore still gives true.
bool AlacSource::checkALACCodec(const char* path) {
  platform::File f;
  if (path == nullptr || !f.open(path)) return false;
  const std::uint64_t size = f.size();
  if (size == 0) return false;
  codecFound = false;
  checkAlacCodecChildBoxes(f, size, 0, 1);
  return codecFound;
}

// Lays packets end to end from the start of mdat, in stsz order, and checks that every chunk
// offset falls exactly on a packet start and that all packets end within mdat. An empty chunk
// table passes. For example, packet sizes 100, 200 and 300 with chunks at mdat and mdat + 300
// pass, while mdat + 250 fails.
bool AlacSource::packetsAreContiguous(platform::File& f) {
  if (chunkOffsets.empty()) return true;
  if (!haveMdat || chunkOffsets.front() != mdatOffset) return false;
  std::uint64_t at = mdatOffset;
  std::uint32_t packet = 0;
  if (!f.seek(sizeTablePos)) return false;
  for (const std::uint64_t chunk : chunkOffsets) {
    // Each chunk must begin on a packet boundary of the end-to-end layout.
    while (at < chunk && packet < packetCount) {
      std::uint32_t size = 0;
      if (!readBe32(f, size)) return false;
      at += size;
      ++packet;
    }
    if (at != chunk) return false;
  }
  // Packets after the last chunk still count toward the end position checked against mdat.
  while (packet < packetCount) {
    std::uint32_t size = 0;
    if (!readBe32(f, size)) return false;
    at += size;
    ++packet;
  }
  return at <= mdatOffset + mdatSize;
}
