// SPDX-License-Identifier: GPL-3.0-or-later
// Container work of Mp3Source: tags, the first frame, the Xing/LAME/VBRI tags,
// the seek table and the stream description.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "contract/PluginType.h"
#include "plugins/common/id3v2/ApeTag.h"
#include "plugins/common/id3v2/Genres.h"
#include "plugins/common/id3v2/Id3v2Reader.h"
#include "plugins/mp3/Mp3Source.h"

// Sampling rates in Hz, with rows by the version index v as analyzeFrameHeader maps it (0 MPEG-1,
// 1 MPEG-2, 2 MPEG-2.5) and columns by the two rate bits. The -1 marks the reserved code, which
// the scan treats as no frame.
const int Mp3Source::_samplingRateTable[3][4] = {
    {44100, 48000, 32000, -1}, {22050, 24000, 16000, -1}, {11025, 12000, 8000, -1}};

// Samples per frame, indexed [v][l], where l is 0 for Layer I, 1 for Layer II and 2 for Layer III.
// The fourth column is never reached because l stops at 2.
const int Mp3Source::_sampleCountTable[3][4] = {{384, 1152, 1152, -1}, {384, 1152, 576, -1}, {384, 1152, 576, -1}};

// Bit rates in kbit/s, indexed [v][l][bitrate code]. Codes 0 and 15 are rejected before any
// lookup, so the 0 and -1 entries never serve as rates.
const int Mp3Source::_bitRateTable[3][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, -1},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, -1},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1}}};

namespace {

// True only when all n bytes arrive; a short read counts as failure.
bool readExact(platform::File& f, void* dest, std::size_t n) { return f.read(dest, n) == n; }

// Moves forward from the current position; the result is only the seek's success.
bool skip(platform::File& f, std::uint64_t n) { return f.seek(f.position() + n); }

// Big-endian 32-bit value from four bytes, e.g. 00 00 01 2C gives 300.
std::uint32_t be32(const std::uint8_t* b) {
  return (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
         (static_cast<std::uint32_t>(b[2]) << 8) | b[3];
}

}  // namespace

// Folds the first `length` bytes big-endian first, e.g. two bytes 01 90 give 400; parseVbriTag
// keeps `length` at four or less.
unsigned Mp3Source::big2little(unsigned length, const std::uint8_t* bytes) {
  unsigned v = 0;
  for (unsigned i = 0; i < length; ++i) v = (v << 8) | bytes[i];
  return v;
}

// Frame size in bytes from bit rate, sampling rate and padding, with the division truncated. For
// MPEG-1 Layer III at 128 kbit/s and 44100 Hz this is 16000 bytes/s, and 1152 * 16000 / 44100 =
// 417, plus one if padded. A zero rate returns 0 instead of dividing.
std::uint32_t Mp3Source::frameLength(const MP3FrameHeaderInfo& h) {
  if (h.samplingRate == 0) return 0;
  const std::uint32_t bytesPerSecond = h.bitRate * 1000 / 8;
  if (h.layer == 0) return (h.samplesPerFrame / 4 * bytesPerSecond / h.samplingRate + h.padding) * 4;
  return h.samplesPerFrame * bytesPerSecond / h.samplingRate + h.padding;
}

// Replaces the table with `entries` zeros; callers fill it afterwards.
void Mp3Source::initTocTable(std::uint64_t entries) { toc.assign(static_cast<std::size_t>(entries), 0); }

bool Mp3Source::getID3V2Header(platform::File& f, ID3V2TagInfo& tag) {
  tag = {};
  std::uint8_t h[10];
  if (!f.seek(0) || !readExact(f, h, 10) || std::memcmp(h, "ID3", 3) != 0) return false;
  tag.unsynchronisation = (h[5] & 0x80) != 0;
  tag.extendedHeader = (h[5] & 0x40) != 0;
  tag.footer = (h[5] & 0x10) != 0;
  // The size is four 7-bit bytes with their top bits ignored. For example, 00 00 02 01 gives 257;
  // with the 10-byte header the tag spans 267 bytes, or 277 with a footer.
  tag.size = ((h[6] & 0x7Fu) << 21) | ((h[7] & 0x7Fu) << 14) | ((h[8] & 0x7Fu) << 7) | (h[9] & 0x7Fu);
  tag.size += 10;
  if (tag.footer) tag.size += 10;
  return true;
}

bool Mp3Source::getID3V1Header(platform::File& f, ID3V1TagInfo& tag) {
  tag = {};
  const std::uint64_t size = f.size();
  std::uint8_t t[3];
  // Only the last 128 bytes are checked, so a file shorter than that has no ID3v1 tag.
  if (size < 128 || !f.seek(size - 128) || !readExact(f, t, 3) || std::memcmp(t, "TAG", 3) != 0) return false;
  tag.size = 128;
  return true;
}

// Fills title, artist, album, date, track and genre from a trailing 128-byte tag. `code` tells a
// missing tag (InvalidTag) from a failed read (SeekFailed).
bool Mp3Source::readId3v1(platform::File& f, std::uint64_t fileBytes, audioTagInfo_t& out, ErrorCode& code) {
  code = 0;
  if (fileBytes < 128) {
    code = id3v2::InvalidTag;
    return false;
  }
  std::uint8_t t[128];
  // The marker is read first, so a file without a tag costs only three bytes.
  if (!f.seek(fileBytes - 128) || !readExact(f, t, 3)) {
    code = ErrorCodes::SeekFailed;
    return false;
  }
  if (std::memcmp(t, "TAG", 3) != 0) {
    code = id3v2::InvalidTag;
    return false;
  }
  if (!readExact(f, t + 3, 125)) {
    code = ErrorCodes::SeekFailed;
    return false;
  }
  // Each fixed 30-byte field ends at its first zero byte, or after 30 bytes if there is none.
  auto field = [&](std::size_t at) {
    const char* s = reinterpret_cast<const char*>(t + at);
    return std::string(s, strnlen(s, 30));
  };
  out.title = field(3);
  out.artist = field(33);
  out.album = field(63);
  // The year is four bytes at offset 93, cut the same way.
  out.date = std::string(reinterpret_cast<const char*>(t + 93), strnlen(reinterpret_cast<const char*>(t + 93), 4));
  // Version 1.1: a zero byte ends the comment early and the next one is the track.
  if (t[125] == 0 && t[126] != 0) out.trackNumber = std::to_string(t[126]);
  // The last byte is a genre number, turned into a name by the genre table.
  out.genre = std::string(tags::genreName(t[127]));
  return true;
}

// Scans forward byte by byte for a sync pair (0xFF, then a byte with its top three bits set),
// checks the header and returns the first Layer III header. Frames of other layers are stepped
// over by their length. On success the file stands just past the four header bytes, where
// parseXingTag starts reading.
bool Mp3Source::analyzeFrameHeader(platform::File& f, MP3FrameHeaderInfo& header) {
  std::uint8_t previous = 0;
  bool havePrevious = false;
  for (;;) {
    std::uint8_t byte = 0;
    if (!readExact(f, &byte, 1)) {
      reportError(NoFrameFound);
      return false;
    }
    // Until a sync pair shows up, each byte becomes the predecessor of the next.
    if (!havePrevious || previous != 0xFF || (byte & 0xE0) != 0xE0) {
      previous = byte;
      havePrevious = true;
      continue;
    }
    // The sync began one byte before the byte just read, so the header starts two bytes back.
    const std::uint64_t start = f.position() - 2;
    std::uint8_t h[4];
    if (!f.seek(start) || !readExact(f, h, 4)) {
      reportError(ErrorCodes::SeekFailed);
      return false;
    }
    const int versionBits = (h[1] >> 3) & 3;
    const int layerBits = (h[1] >> 1) & 3;
    // A reserved version, reserved layer or unusable bitrate code ends the whole scan with an
    // error rather than resyncing.
    if (versionBits == 1) {
      reportError(ReservedVersion);
      return false;
    }
    if (layerBits == 0) {
      reportError(ReservedLayer);
      return false;
    }
    const int rateCode = h[2] >> 4;
    if (rateCode == 0 || rateCode == 15) {
      reportError(UnsupportedStreamType);
      return false;
    }
    // v is 0 for MPEG-1, 1 for MPEG-2 and 2 for MPEG-2.5; l is 0 for Layer I, 1 for Layer II and 2
    // for Layer III. These are the indexes of the tables above.
    const std::uint32_t v = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
    const std::uint32_t l = layerBits == 1 ? 2 : layerBits == 2 ? 1 : 0;
    const int rate = _samplingRateTable[v][(h[2] >> 2) & 3];
    if (rate < 0) {
      // A reserved sampling rate gives no frame length: this is no frame.
      // Resume right after its first two bytes, never behind them.
      if (!f.seek(start + 2)) {
        reportError(ErrorCodes::SeekFailed);
        return false;
      }
      // The second header byte has its top three bits set and may be 0xFF, so it can begin the
      // next sync pair.
      previous = h[1];
      continue;
    }
    MP3FrameHeaderInfo found{};
    found.version = v;
    found.layer = l;
    found.bitRate = static_cast<std::uint32_t>(_bitRateTable[v][l][rateCode]);
    found.samplingRate = static_cast<std::uint32_t>(rate);
    found.samplesPerFrame = static_cast<std::uint32_t>(_sampleCountTable[v][l]);
    found.padding = (h[2] >> 1) & 1;
    // Channel mode 3 is single channel; every other mode counts as two.
    found.channels = ((h[3] >> 6) & 3) == 3 ? 1 : 2;
    // Layer III of MPEG-1, MPEG-2 or MPEG-2.5, with or without a CRC.
    if (l == 2) {
      header = found;
      return true;
    }
    const std::uint32_t length = frameLength(found);
    // A length under 2 still advances two bytes, so the scan always moves on.
    if (!f.seek(start + std::max<std::uint32_t>(length, 2))) {
      reportError(ErrorCodes::SeekFailed);
      return false;
    }
    // When the frame was too short to skip, h[1] is the byte just before the new position and
    // stays a possible predecessor.
    previous = h[1];
    // A skipped frame's end is a fresh start: its last header byte is not a predecessor.
    if (length >= 2) havePrevious = false;
  }
}

// Reads 36 bytes and, if they start with LAME or GOGO, takes nine bytes of encoder string plus the
// delay and padding counts; otherwise it returns true with isLame false. Both counts are 12 bits
// spread over bytes 21 to 23: 24 02 40 gives a delay of 0x240 = 576 and padding of 0x240 = 576.
bool Mp3Source::parseLAMETag(platform::File& f, LAMETagInfo& lame, bool& isLame) {
  lame = {};
  isLame = false;
  std::uint8_t b[36];
  if (!readExact(f, b, sizeof b)) {
    reportError(ErrorCodes::SeekFailed);
    return false;
  }
  if (std::memcmp(b, "LAME", 4) != 0 && std::memcmp(b, "GOGO", 4) != 0) return true;
  isLame = true;
  std::memcpy(lame.encoder, b, 9);
  lame.encoder[strnlen(lame.encoder, 9)] = '\0';
  lame.delay = (static_cast<std::uint32_t>(b[21]) << 4) | (b[22] >> 4);
  lame.padding = ((b[22] & 0x0Fu) << 8) | b[23];
  return true;
}

// Looks for a Xing or Info tag behind the side information of the frame just read. By flag bits 1,
// 2 and 4 it reads a frame count, a byte count and a 100-entry TOC, skips four more bytes for bit
// 8, and then checks for a LAME tag. It returns true with isXing false when no tag is there; false
// means a failed read or a channel count other than 1 or 2.
bool Mp3Source::parseXingTag(platform::File& f, std::uint32_t channels, bool& isXing, bool& isLame,
                             std::uint64_t& frames, LAMETagInfo& lame, bool mpeg1) {
  isXing = false;
  isLame = false;
  if (channels != 1 && channels != 2) {
    reportError(ErrorCodes::SeekFailed);
    return false;
  }
  std::uint8_t id[4];
  // The tag follows the side information, which MPEG-2 and 2.5 keep shorter.
  const int sideInfo = mpeg1 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
  if (!skip(f, sideInfo) || !readExact(f, id, 4)) {
    reportError(ErrorCodes::SeekFailed);
    return false;
  }
  if (std::memcmp(id, "Xing", 4) != 0 && std::memcmp(id, "Info", 4) != 0) return true;
  isXing = true;
  std::uint8_t b[4];
  if (!readExact(f, b, 4)) {
    reportError(ErrorCodes::SeekFailed);
    return false;
  }
  const std::uint8_t flags = b[3];
  std::uint32_t byteCount = 0;
  if (flags & 1) {
    if (!readExact(f, b, 4)) {
      reportError(ErrorCodes::SeekFailed);
      return false;
    }
    frames = be32(b);
  }
  if (flags & 2) {
    if (!readExact(f, b, 4)) {
      reportError(ErrorCodes::SeekFailed);
      return false;
    }
    byteCount = be32(b);
  }
  // The table is built even without the TOC flag; all 100 entries then stay 0.
  initTocTable(100);
  if (flags & 4) {
    std::uint8_t t[100];
    if (!readExact(f, t, 100)) {
      reportError(ErrorCodes::SeekFailed);
      return false;
    }
    // Each TOC byte is a share of the byte count in 256ths, e.g. 128 with 1,000,000 bytes gives
    // 500,000.
    for (int i = 0; i < 100; ++i)
      toc[static_cast<std::size_t>(i)] = (static_cast<std::uint64_t>(t[i]) * byteCount) >> 8;
  }
  if ((flags & 8) && !skip(f, 4)) {
    reportError(ErrorCodes::SeekFailed);
    return false;
  }
  return parseLAMETag(f, lame, isLame);
}

// Looks for a VBRI tag 32 bytes past the frame header, taking its frame count and a table of 1 to
// 4 byte entries, each the byte size of a stretch. toc[i] becomes the sum of the entries before i:
// entries 400, 380, 410 give 0, 400, 780.
bool Mp3Source::parseVbriTag(platform::File& f, bool& isVbri, std::uint64_t& frames) {
  isVbri = false;
  std::uint8_t b[26];
  if (!skip(f, 32) || !readExact(f, b, sizeof b)) {
    reportError(ErrorCodes::SeekFailed);
    return false;
  }
  if (std::memcmp(b, "VBRI", 4) != 0) return true;
  isVbri = true;
  frames = be32(b + 14);
  const unsigned entries = big2little(2, b + 18);
  const unsigned entrySize = big2little(2, b + 22);
  // Wider entries would overflow the sum; no encoder writes them.
  if (entrySize > 4) {
    reportError(ErrorCodes::SeekFailed);
    return false;
  }
  // The entry count comes from two bytes, so the table has at most 65535 entries.
  initTocTable(entries);
  std::uint64_t sum = 0;
  for (unsigned i = 0; i < entries; ++i) {
    std::uint8_t e[4] = {};
    if (!readExact(f, e, entrySize)) {
      reportError(ErrorCodes::SeekFailed);
      return false;
    }
    toc[i] = sum;
    sum += big2little(entrySize, e);
  }
  return true;
}

// Finds the first Layer III frame after the ID3v2 tag and derives the frame count, duration, seek
// table, encoder trim and the offset where audio data start. A frame carrying a Xing/Info or VBRI
// tag is skipped as data. Without either tag, the stream is measured as constant bit rate from the
// first frame's length.
bool Mp3Source::analyzeFrameHeaderInfos(platform::File& f, std::uint64_t fileBytes, std::uint64_t id3v2Size,
                                        std::uint64_t id3v1Size, MP3FrameHeaderInfo& header, double& duration,
                                        std::uint64_t& firstFrame, std::uint64_t& frames) {
  // Results are cleared first, so values from an earlier file do not survive a failed step.
  toc.clear();
  lameTag = {};
  trim_ = {};
  if (!f.seek(id3v2Size)) {
    reportError(ErrorCodes::SeekFailed);
    return false;
  }
  if (!analyzeFrameHeader(f, header)) return false;
  if (header.layer != 2) {
    reportError(UnsupportedStreamType);
    return false;
  }
  const std::uint32_t length = frameLength(header);
  const std::uint64_t afterHeader = f.position();
  bool isXing = false;
  bool isLame = false;
  bool isVbri = false;
  std::uint64_t tagFrames = 0;
  LAMETagInfo lame{};
  samplesPerFrame_ = header.samplesPerFrame;
  // Version 0 is MPEG-1, which has the longer side information.
  if (!parseXingTag(f, header.channels, isXing, isLame, tagFrames, lame, header.version == 0)) return false;
  if (!isXing) {
    // The Xing attempt moved the file; the VBRI search starts from the same point after the
    // header.
    if (!f.seek(afterHeader)) {
      reportError(ErrorCodes::SeekFailed);
      return false;
    }
    if (!parseVbriTag(f, isVbri, tagFrames)) return false;
  }
  // E.g. 1152 / 44100 = 0.02612 s.
  const double secondsPerFrame = static_cast<double>(samplesPerFrame_) / static_cast<double>(header.samplingRate);
  if (isXing || isVbri) {
    // afterHeader is the frame start plus 4, so this lands on the frame after the tag frame.
    if (!f.seek(afterHeader + length - 4)) {
      reportError(ErrorCodes::SeekFailed);
      return false;
    }
    // A Xing tag without a frame count counts as one frame.
    frames = isXing && tagFrames == 0 ? 1 : tagFrames;
    duration = secondsPerFrame * static_cast<double>(frames);
    if (isLame) lameTag = lame;
    // Without a frame count the end of the padding is unknown; such a file plays whole.
    if (isLame && tagFrames != 0 && trimEncoderDelay()) {
      const std::uint64_t total = frames * samplesPerFrame_;
      // With delay 576, padding 576, 100 frames of 1152 samples and kDecoderDelay written as D:
      // total is 115200, begin is 576 + D, and end is min(115200, 114624 + D).
      const std::uint64_t begin = std::uint64_t{lame.delay} + kDecoderDelay;
      // Padding shorter than the decoder delay would reach past the last frame.
      const std::uint64_t end = std::min(total, total + kDecoderDelay - std::min<std::uint64_t>(lame.padding, total));
      // A trim that would keep nothing is dropped, and the untrimmed duration stays.
      if (end > begin) {
        trim_ = {true, begin, end};
        duration = static_cast<double>(end - begin) / static_cast<double>(header.samplingRate);
      }
    }
    firstFrame = f.position();
  } else {
    if (!f.seek(id3v2Size)) {
      reportError(ErrorCodes::SeekFailed);
      return false;
    }
    // The data start right at the tag's end, so any bytes the scan passed before the first sync
    // are included.
    firstFrame = id3v2Size;
    const std::uint64_t tagged = id3v1Size + id3v2Size;
    const std::uint64_t bytes = fileBytes > tagged ? fileBytes - tagged : 0;
    // E.g. 4,000,000 bytes in 417-byte frames give 9592 frames, about 250.6 seconds at 0.02612 s
    // each.
    frames = bytes / length;
    duration = secondsPerFrame * static_cast<double>(frames);
    initTocTable(100);
    // Linear table: entry i is i times one hundredth of the byte count, each hundredth rounded
    // down.
    for (std::uint64_t i = 0; i < 100; ++i) toc[i] = i * (bytes / 100);
  }
  return true;
}

// Measures both tags, then analyses the frames into frameCount_. An absent tag leaves its size at
// 0, so the getters' results need no check.
bool Mp3Source::analyze(platform::File& f, std::uint64_t fileBytes, MP3FrameHeaderInfo& header, double& duration,
                        std::uint64_t& firstFrame, std::uint64_t& id3v1Size) {
  ID3V2TagInfo v2{};
  ID3V1TagInfo v1{};
  getID3V2Header(f, v2);
  getID3V1Header(f, v1);
  id3v1Size = v1.size;
  // A tag that claims the whole file leaves no room for a frame.
  return analyzeFrameHeaderInfos(f, fileBytes, std::min<std::uint64_t>(v2.size, fileBytes), v1.size, header, duration,
                                 firstFrame, frameCount_);
}

// Opens path separately from the playback file and returns the stream description plus the byte
// range of audio between the first frame and any ID3v1 tag. sampleCount is set only when the LAME
// trim is on, and the bit rate is the first frame's.
bool Mp3Source::loadAudioInfo(const char* path, audioInfo_t& out, std::uint64_t& outOffset, std::uint64_t& outSize) {
  platform::File f;
  std::uint64_t size = 0;
  if (!openForParsing(path, f, size)) return false;
  MP3FrameHeaderInfo header{};
  double duration = 0.0;
  std::uint64_t firstFrame = 0;
  std::uint64_t id3v1Size = 0;
  if (!analyze(f, size, header, duration, firstFrame, id3v1Size)) return false;
  audioInfo_t found{};
  found.formatType = PluginType::Mp3;
  found.channels = static_cast<std::uint16_t>(header.channels);
  found.sampleRate = header.samplingRate;
  found.sampleCount = trim_.on ? static_cast<std::uint32_t>(trim_.end - trim_.begin) : 0;
  found.bitsPerSample = destBits;
  found.blockAlign = 1;
  found.bitRate = header.bitRate * 1000;
  found.bytesPerSecond = found.bitRate / 8;
  found.duration = duration;
  out = found;
  outOffset = firstFrame;
  // Zero when the tags leave no bytes after firstFrame.
  outSize = size - id3v1Size > firstFrame ? size - id3v1Size - firstFrame : 0;
  return true;
}

// Reads ID3v2 and then APEv2 when an ID3v2 tag exists; otherwise reads APEv2 and fills its gaps
// from ID3v1.
bool Mp3Source::loadAudioTagInfo(const char* path, audioTagInfo_t& out) {
  platform::File f;
  std::uint64_t size = 0;
  if (!openForParsing(path, f, size)) return false;
  ID3V2TagInfo v2{};
  if (!getID3V2Header(f, v2)) {
    // An APEv2 tag has the longer texts; ID3v1 fills what it leaves empty.
    tags::readApeTag(f, size, out);
    audioTagInfo_t found;
    ErrorCode ignored = 0;
    // A missing or unreadable ID3v1 tag leaves the fields empty; it is no error.
    if (readId3v1(f, size, found, ignored)) {
      // A field already set is kept. Otherwise textConverter turns the raw bytes to UTF-8, and the
      // bytes are used as they are when there is no converter or it fails.
      auto convert = [&](const std::string& in, std::string& to) {
        if (!to.empty()) return;
        if (textConverter == nullptr || !textConverter->toUtf8(to, in.data(), static_cast<int>(in.size()))) to = in;
      };
      convert(found.title, out.title);
      convert(found.artist, out.artist);
      convert(found.album, out.album);
      convert(found.date, out.date);
      convert(found.trackNumber, out.trackNumber);
      convert(found.genre, out.genre);
    }
    return true;
  }
  if (!f.seek(0)) {
    reportError(ErrorCodes::SeekFailed);
    return false;
  }
  const ErrorCode code = textConverter != nullptr ? id3v2::readTag(f, out, *textConverter) : id3v2::readTag(f, out);
  if (code != 0) {
    reportError(code);
    return false;
  }
  tags::readApeTag(f, size, out);
  return true;
}

// Describes the first frame to the codec and asks it for a PCM format; the result sets
// sourceFormat, destFormat and the output sample width. When the codec offers no suggestion, false
// is returned and the formats stay as they were.
bool Mp3Source::analyzeHeaderForWin(const MP3FrameHeaderInfo& h) {
  acm::MPEGLAYER3WAVEFORMAT src{};
  src.format.formatTag = acm::WAVE_FORMAT_MPEGLAYER3;
  src.format.channels = static_cast<std::uint16_t>(h.channels);
  src.format.samplesPerSec = h.samplingRate;
  src.format.avgBytesPerSec = h.bitRate * 1000 / 8;
  src.format.blockAlign = 1;
  src.format.bitsPerSample = 0;
  src.format.extraSize = 12;
  src.id = 1;
  src.flags = h.padding != 0 ? 1 : 2;
  // E.g. 128 * 144000 / 44100 = 417 at 128 kbit/s and 44100 Hz, plus padding.
  src.blockSize = static_cast<std::uint16_t>(h.bitRate * 144000 / h.samplingRate + h.padding);
  src.framesPerBlock = 1;
  src.codecDelay = 1393;
  acm::WAVEFORMATEX dst{};
  dst.formatTag = acm::WAVE_FORMAT_PCM;
  if (acm::acmFormatSuggest(nullptr, &src.format, &dst, 18, acm::ACM_FORMATSUGGESTF_WFORMATTAG) != acm::kOk) {
    return false;
  }
  // A suggestion without a sample width is taken as 16 bits.
  if (dst.bitsPerSample == 0) dst.bitsPerSample = 16;
  sourceFormat = src;
  destFormat = dst;
  destBits = dst.bitsPerSample;
  info.bitsPerSample = destBits;
  return true;
}

// Re-analyses the already open file, sets the data range and positions the file at the first
// frame. Only then are the codec formats built from the header found.
bool Mp3Source::prePlaying() {
  MP3FrameHeaderInfo header{};
  double duration = 0.0;
  std::uint64_t firstFrame = 0;
  std::uint64_t id3v1Size = 0;
  if (!file.isOpen() || !analyze(file, fileSize, header, duration, firstFrame, id3v1Size)) return false;
  dataOffset = firstFrame;
  dataSize = fileSize - id3v1Size > firstFrame ? fileSize - id3v1Size - firstFrame : 0;
  if (!file.seek(dataOffset)) {
    reportError(ErrorCodes::SeekFailed);
    return false;
  }
  return analyzeHeaderForWin(header);
}

// Byte offset within the data for a fraction of the stream, using table index round(n * ratio);
// e.g. 0.256 with 100 entries gives toc[26]. An index of n or more gives dataSize, and a negative
// fraction gives the first entry, or 0 for an empty table.
std::uint64_t Mp3Source::getSeekPosition(double ratio) const {
  const auto n = static_cast<std::uint64_t>(toc.size());
  const double scaled = std::round(static_cast<double>(n) * ratio);
  if (scaled < 0.0) return n != 0 ? toc[0] : 0;
  const auto i = static_cast<std::uint64_t>(scaled);
  if (i >= n) return dataSize;
  return toc[static_cast<std::size_t>(i)];
}
