// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/common/id3v2/Id3v2Reader.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "contract/IStringConverter.h"
#include "framework/StringConverter.h"
#include "platform/file/File.h"
#include "plugins/common/id3v2/Genres.h"

namespace id3v2 {
namespace {

// The tag fields a frame can fill; None marks a frame that is not read, and walk skips its body.
enum class Field { None, Title, Artist, Album, AlbumArtist, Track, Disc, Date, Genre, Composer };

// Pairs a frame ID, packed into an integer the way id4 or id3 packs it, with the field that frame
// fills, so a lookup is one integer compare per entry.
struct FrameId {
  std::uint32_t id;
  Field field;
};

// Packs four characters big-endian, the same value bigEndian32 gives for the ID bytes of a 10-byte
// frame header; "TIT2" becomes 0x54495432.
constexpr std::uint32_t id4(const char (&s)[5]) {
  return (std::uint32_t{static_cast<unsigned char>(s[0])} << 24) |
         (std::uint32_t{static_cast<unsigned char>(s[1])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(s[2])} << 8) | static_cast<unsigned char>(s[3]);
}
constexpr std::uint32_t id3(const char (&s)[4]) {
  return (std::uint32_t{static_cast<unsigned char>(s[0])} << 16) |
         (std::uint32_t{static_cast<unsigned char>(s[1])} << 8) | static_cast<unsigned char>(s[2]);
}

// TYER is the v2.3 year, TDRC the v2.4 recording time; both are the date.
constexpr FrameId kFrames[] = {{id4("TIT2"), Field::Title}, {id4("TPE1"), Field::Artist},
                               {id4("TALB"), Field::Album}, {id4("TPE2"), Field::AlbumArtist},
                               {id4("TRCK"), Field::Track}, {id4("TPOS"), Field::Disc},
                               {id4("TDRC"), Field::Date},  {id4("TYER"), Field::Date},
                               {id4("TCON"), Field::Genre}, {id4("TCOM"), Field::Composer}};
// The version 2.2 IDs for the same fields; TYE is the only date frame here.
constexpr FrameId kFramesV22[] = {
    {id3("TT2"), Field::Title},       {id3("TP1"), Field::Artist}, {id3("TAL"), Field::Album},
    {id3("TP2"), Field::AlbumArtist}, {id3("TRK"), Field::Track},  {id3("TPA"), Field::Disc},
    {id3("TYE"), Field::Date},        {id3("TCO"), Field::Genre},  {id3("TCM"), Field::Composer}};

// Linear search of the table for the tag's version; an ID in neither table, or one from the other
// version's table, gives None.
Field fieldOf(std::uint32_t id, bool v22) {
  if (v22) {
    for (const FrameId& f : kFramesV22)
      if (f.id == id) return f.field;
    return Field::None;
  }
  for (const FrameId& f : kFrames)
    if (f.id == id) return f.field;
  return Field::None;
}

// The member of tags a field fills; nullptr for None, which walk takes as a frame to skip.
std::string* target(audioTagInfo_t& tags, Field field) {
  switch (field) {
    case Field::Title: return &tags.title;
    case Field::Artist: return &tags.artist;
    case Field::Album: return &tags.album;
    case Field::AlbumArtist: return &tags.albumArtist;
    case Field::Track: return &tags.trackNumber;
    case Field::Disc: return &tags.discNumber;
    case Field::Date: return &tags.date;
    case Field::Genre: return &tags.genre;
    case Field::Composer: return &tags.composer;
    default: return nullptr;
  }
}

// The values of a text (a v2.4 list holds several, NUL-separated) as byte
// ranges; terminators are not part of a value.
std::vector<std::string> splitValues(const char* text, std::size_t len, bool wide) {
  // Steps one code unit at a time, so in UTF-16 a zero byte that is half of a character is never a
  // separator, and only two zero bytes at an even offset end a value. "A\0\0B" with one-byte units
  // gives "A", "" and "B".
  std::vector<std::string> values;
  const std::size_t unit = wide ? 2 : 1;
  std::size_t start = 0;
  for (std::size_t i = 0; i + unit <= len; i += unit) {
    const bool zero = text[i] == 0 && (!wide || text[i + 1] == 0);
    if (!zero) continue;
    values.emplace_back(text + start, i - start);
    start = i + unit;
  }
  // Text after the last terminator is one more value; a text that ends on its terminator adds no
  // empty value.
  if (start < len) values.emplace_back(text + start, len - start);
  return values;
}

// True when the first two bytes are a byte order mark in either byte order.
bool hasUtf16Mark(const std::string& s) {
  if (s.size() < 2) return false;
  const auto a = static_cast<unsigned char>(s[0]);
  const auto b = static_cast<unsigned char>(s[1]);
  return (a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF);
}

// Encoding byte first, then the text with its terminators; a frame that
// converts nothing leaves the field as it was. Several values are joined.
void convertText(const std::vector<char>& body, std::string& field, IStringConverter& converter, bool genre) {
  // An empty body has no encoding byte, so the field keeps its value.
  if (body.empty()) return;
  const char* text = body.data() + 1;
  const std::size_t len = body.size() - 1;
  const auto encoding = static_cast<unsigned char>(body[0]);
  // Encodings 0 to 3 (Latin-1, UTF-16 with a mark, UTF-16 big-endian, UTF-8) are converted; any
  // other byte leaves the field untouched.
  if (encoding > 3) return;
  const bool wide = encoding == 1 || encoding == 2;
  // Wide text of odd length cannot be whole 16-bit units, so the frame is passed over.
  if (wide && len % 2 != 0) return;
  // The first value must carry a mark, because later values may borrow it.
  if (encoding == 1 && (len < 2 || !hasUtf16Mark(std::string(text, 2)))) return;
  std::string joined;
  // The mark last seen; values without one get it put in front.
  std::string mark;
  bool any = false;
  for (std::string& value : splitValues(text, len, wide)) {
    // Later values of a UTF-16 list may leave out their mark; they share the first one's byte order.
    if (encoding == 1) {
      if (hasUtf16Mark(value)) {
        mark = value.substr(0, 2);
      } else {
        // For FF FE 'A' 00 00 00 'B' 00 the second value is 'B' 00 and becomes FF FE 'B' 00, read
        // in the same byte order as the first.
        value.insert(0, mark);
      }
    }
    std::string out;
    const int n = static_cast<int>(value.size());
    bool ok = false;
    switch (encoding) {
      // An empty value counts as converted without a call, so it still adds an empty piece to the
      // join; the case 1 values always hold at least a mark.
      case 0: ok = value.empty() || converter.ansiToUtf8(out, value.data(), n); break;
      case 1: ok = converter.utf16BomToUtf8(out, value.data(), n); break;
      case 2: ok = value.empty() || converter.utf16BeToUtf8(out, value.data(), n); break;
      default: ok = value.empty() || converter.toUtf8(out, value.data(), n); break;
    }
    // A value the converter rejects is dropped; the others are still joined.
    if (!ok) continue;
    any = true;
    // Each value is resolved on its own, so every entry of a v2.4 genre list becomes a name before
    // the join.
    tags::appendValue(joined, genre ? tags::resolveGenre(out) : out);
  }
  // The field is replaced only when some value converted; a later frame for the same field, such
  // as TYER after TDRC, replaces the earlier one.
  if (any) field = std::move(joined);
}

// Where frames come from: the file itself, or the tag's bytes in memory once
// unsynchronisation of the whole tag has been undone.
class TagBytes {
 public:
  // File mode: reads go to the file from its current position, and remaining_ holds them inside
  // the tag.
  TagBytes(platform::File& file, std::uint64_t size) : file_(&file), remaining_(size) {}
  // Memory mode: file_ stays null and reads copy from bytes_ at at_.
  explicit TagBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)), remaining_(bytes_.size()) {}

  std::uint64_t remaining() const { return remaining_; }
  // Refuses any read longer than what is left of the tag, which is how the walk never reads past
  // the tag's end; remaining_ only drops when the read succeeds.
  bool read(void* dest, std::size_t n) {
    if (n > remaining_) return false;
    if (file_ != nullptr) {
      if (file_->read(dest, n) != n) return false;
    } else {
      std::memcpy(dest, bytes_.data() + at_, n);
      at_ += n;
    }
    remaining_ -= n;
    return true;
  }
  // Seeks relative to the current file position, or moves at_; since n never exceeds remaining_,
  // at_ stays inside bytes_.
  bool skip(std::uint64_t n) {
    if (n > remaining_) return false;
    if (file_ != nullptr) {
      if (!file_->seek(file_->position() + n)) return false;
    } else {
      at_ += static_cast<std::size_t>(n);
    }
    remaining_ -= n;
    return true;
  }

 private:
  platform::File* file_ = nullptr;
  std::vector<std::uint8_t> bytes_;
  std::size_t at_ = 0;
  // Bytes of the tag not yet consumed; walk's loop runs on this count.
  std::uint64_t remaining_ = 0;
};

// 0xFF 0x00 back to 0xFF: how unsynchronisation kept false MPEG sync words out.
template <typename Byte>
void resynchronise(std::vector<Byte>& bytes) {
  // Compacts in place: out never passes i, so each byte written lands on one already read. FF 00
  // E0 becomes FF E0, and FF 00 00 becomes FF 00, since only the first zero after FF is dropped.
  std::size_t out = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[out++] = bytes[i];
    if (static_cast<unsigned char>(bytes[i]) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0) ++i;
  }
  bytes.resize(out);
}

// No text frame comes near this; a frame claiming more is not inflated.
constexpr std::size_t kMaxInflated = std::size_t{1} << 20;

// The output buffer is sized from the expected length; zero or over kMaxInflated is refused before
// any allocation.
bool inflateFrame(const std::vector<char>& packed, std::uint64_t expected, std::vector<char>& out) {
  if (expected == 0 || expected > kMaxInflated) return false;
  out.resize(static_cast<std::size_t>(expected));
  uLongf length = static_cast<uLongf>(expected);
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK) {
    return false;
  }
  // Shrinks to the length uncompress reports having written.
  out.resize(length);
  return true;
}

// A frame's body as its flags leave it: the group byte, size fields and
// encryption method taken off, unsynchronisation and compression undone.
// False for a frame whose text cannot be had (encrypted, damaged).
bool frameText(const TagHeader& header, std::uint8_t formatFlags, std::vector<char>& body) {
  // Flag bits sit in different places per version: in v2.3 0x80 compression, 0x40 encryption, 0x20
  // grouping; in v2.4 0x40 grouping, 0x08 compression, 0x04 encryption, 0x02 unsynchronisation,
  // 0x01 length given.
  const bool v4 = header.majorVersion == 4;
  const bool grouped = (formatFlags & (v4 ? 0x40 : 0x20)) != 0;
  const bool compressed = (formatFlags & (v4 ? 0x08 : 0x80)) != 0;
  const bool encrypted = (formatFlags & (v4 ? 0x04 : 0x40)) != 0;
  // In v2.4 the tag's own 0x80 flag also means every frame is unsynchronised, so it is undone
  // here, frame by frame; for v2.3 walkTag undoes the whole tag.
  const bool unsynchronised = v4 && ((formatFlags & 0x02) != 0 || (header.flags & 0x80) != 0);
  const bool lengthGiven = v4 && (formatFlags & 0x01) != 0;
  if (encrypted) return false;
  std::size_t skip = 0;
  std::uint64_t inflated = 0;
  const auto bytes = reinterpret_cast<const std::uint8_t*>(body.data());
  // The extra bytes come in a different order per version: v2.4 puts the group byte before the
  // 4-byte syncsafe length, v2.3 puts its 4-byte plain size before the group byte. A compressed,
  // grouped v2.3 frame drops 5 bytes.
  if (v4) {
    skip += grouped ? 1 : 0;
    // In v2.4 a length may be given without compression; it is read and dropped with the rest.
    if (lengthGiven) {
      if (body.size() < skip + 4) return false;
      inflated = syncsafeSize(bytes + skip);
      skip += 4;
    }
  } else {
    if (compressed) {
      if (body.size() < 4) return false;
      inflated = bigEndian32(bytes);
      skip += 4;
    }
    skip += grouped ? 1 : 0;
  }
  if (body.size() < skip) return false;
  body.erase(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(skip));
  // Unsynchronisation is undone before inflating, so the inflater sees the bytes as they were
  // compressed.
  if (unsynchronised) resynchronise(body);
  // A compressed v2.4 frame with no length given leaves inflated at 0, and inflateFrame then
  // refuses it.
  if (!compressed) return true;
  std::vector<char> out;
  if (!inflateFrame(body, inflated, out)) return false;
  body = std::move(out);
  return true;
}

// Version 3 counts the extended header's size without its own 4 bytes,
// version 4 with them (and as a syncsafe number).
bool skipExtendedHeader(const TagHeader& header, TagBytes& tag) {
  // A v2.3 size of 6 skips 6 more bytes; a v2.4 size of 6 skips 2 more.
  std::uint8_t size[4];
  if (!tag.read(size, 4)) return false;
  if (header.majorVersion == 3) return tag.skip(bigEndian32(size));
  const std::uint32_t total = syncsafeSize(size);
  // A v2.4 total under 6 cannot hold its own fields and makes the tag invalid; the check also
  // keeps total - 4 from wrapping.
  return total >= 6 && tag.skip(total - 4);
}

// Fields are filled as their frames are met; an error ends the walk and keeps the fields already
// filled.
ErrorCode walk(const TagHeader& header, audioTagInfo_t& tags, TagBytes& tag, IStringConverter& converter, bool v22) {
  // Version 2.2 frame headers are a 3-byte ID and a 3-byte size; later ones add a 4-byte ID, a
  // 4-byte size and two flag bytes.
  const std::uint64_t headerBytes = v22 ? 6 : 10;
  if (!v22 && (header.flags & 0x40) != 0 && !skipExtendedHeader(header, tag)) return InvalidTag;
  // Fewer bytes left than a frame header ends the walk without an error.
  while (tag.remaining() >= headerBytes) {
    // Sized for the larger header; version 2.2 uses the first six bytes.
    std::uint8_t h[10];
    if (!tag.read(h, headerBytes)) return InvalidTag;
    std::uint32_t id = 0;
    std::uint64_t size = 0;
    if (v22) {
      id = (std::uint32_t{h[0]} << 16) | (std::uint32_t{h[1]} << 8) | h[2];
      size = (std::uint32_t{h[3]} << 16) | (std::uint32_t{h[4]} << 8) | h[5];
    } else {
      id = bigEndian32(h);
      size = header.majorVersion == 4 ? syncsafeSize(h + 4) : bigEndian32(h + 4);
    }
    // A zero ID starts the padding, and nothing after it is read.
    if (id == 0) break;  // padding
    // A frame claiming more than the tag still holds makes the whole tag invalid.
    if (size > tag.remaining()) return InvalidTag;
    std::string* field = target(tags, fieldOf(id, v22));
    // Frames for fields not read, and bodies over INT_MAX (convertText passes lengths as int), are
    // skipped rather than read.
    if (field != nullptr && size <= static_cast<std::uint64_t>(INT_MAX)) {
      std::vector<char> body;
      try {
        body.resize(static_cast<std::size_t>(size));
      } catch (const std::bad_alloc&) {
        return ErrorCodes::OutOfMemory;
      }
      if (!tag.read(body.data(), body.size())) return InvalidTag;
      // Version 2.2 headers carry no flags, so the body is used as read; h[9] is the format flag
      // byte of a 10-byte header.
      if (v22 || frameText(header, h[9], body)) {
        convertText(body, *field, converter, fieldOf(id, v22) == Field::Genre);
      }
    } else if (!tag.skip(size)) {
      return InvalidTag;
    }
  }
  return 0;
}

// Versions 2 and 3 unsynchronise the whole tag, frame headers included: it is
// read into memory and undone before the walk. Version 4 does it per frame.
ErrorCode walkTag(const TagHeader& header, audioTagInfo_t& tags, platform::File& file, IStringConverter& converter,
                  bool v22) {
  // Only v2.2 and v2.3 tags with the 0x80 flag take the in-memory path; v2.4 handles the flag per
  // frame in frameText.
  if ((header.flags & 0x80) == 0 || header.majorVersion == 4) {
    TagBytes tag(file, header.tagSize);
    return walk(header, tags, tag, converter, v22);
  }
  std::vector<std::uint8_t> bytes;
  try {
    // tagSize has passed readTagHeader's check against the file size, so this buffer is no larger
    // than the rest of the file.
    bytes.resize(header.tagSize);
  } catch (const std::bad_alloc&) {
    return ErrorCodes::OutOfMemory;
  }
  if (file.read(bytes.data(), bytes.size()) != bytes.size()) return InvalidTag;
  // After this, frame sizes count resynchronised bytes, and TagBytes counts the shortened buffer.
  resynchronise(bytes);
  TagBytes tag(std::move(bytes));
  return walk(header, tags, tag, converter, v22);
}

}  // namespace

// Seven bits per byte: 00 00 02 01 gives 2 * 128 + 1 = 257.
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
  // A file not starting with "ID3" holds no tag (InvalidHeader); an ID3 tag with a major version
  // outside 2 to 4 is InvalidTag.
  if (h[3] < 2 || h[3] > 4) return InvalidTag;
  header.majorVersion = h[3];
  header.revision = h[4];
  header.flags = h[5];
  header.tagSize = syncsafeSize(h + 6);
  const std::uint64_t afterHeader = file.position();
  const std::uint64_t fileSize = file.size();
  // Seeks back to just after the header, so the walk starts there once the size has been asked
  // for.
  if (!file.seek(afterHeader)) return InvalidTag;
  // The tag must fit in the rest of the file; the first test keeps the subtraction from wrapping.
  if (fileSize < afterHeader || header.tagSize > fileSize - afterHeader) return InvalidTag;
  return 0;
}

ErrorCode readFramesV23(const TagHeader& header, audioTagInfo_t& tags, platform::File& file,
                        IStringConverter& converter) {
  return walkTag(header, tags, file, converter, false);
}

ErrorCode readFramesV22(const TagHeader& header, audioTagInfo_t& tags, platform::File& file,
                        IStringConverter& converter) {
  // Version 2's compression flag has no defined scheme: such a tag is not read.
  if ((header.flags & 0x40) != 0) return 0;
  return walkTag(header, tags, file, converter, true);
}

ErrorCode readTag(platform::File& file, audioTagInfo_t& tags, IStringConverter& converter) {
  TagHeader header;
  if (const ErrorCode result = readTagHeader(file, header); result != 0) return result;
  // Versions 3 and 4 share one walker; their differences are settled inside it by majorVersion.
  return header.majorVersion == 2 ? readFramesV22(header, tags, file, converter)
                                  : readFramesV23(header, tags, file, converter);
}

ErrorCode readTag(platform::File& file, audioTagInfo_t& tags) { return readTag(file, tags, StringConverter::shared()); }

}  // namespace id3v2
