// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/wave/WaveSource.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "contract/PluginType.h"
#include "plugins/common/pcm/ChunkHeaders.h"

namespace {

// Sub-format GUIDs of an extensible header, in their stored byte order.
constexpr std::uint8_t kPcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::uint8_t kFloatGuid[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::uint16_t le16(const std::uint8_t* b) { return static_cast<std::uint16_t>(b[0] | (b[1] << 8)); }
std::uint32_t le32(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// A chunk's size with its pad byte, in 64 bits so 0xFFFFFFFF does not wrap.
std::uint64_t padded(std::uint32_t size) { return static_cast<std::uint64_t>(size) + (size & 1u); }

// RF64/BW64 keep the sizes that outgrow 32 bits in a ds64 chunk; the RIFF
// header and the data chunk then hold 0xFFFFFFFF.
struct Ds64 {
  bool present = false;
  std::uint64_t dataSize = 0;
  std::uint64_t sampleCount = 0;
};

std::uint64_t le64(const std::uint8_t* b) {
  return static_cast<std::uint64_t>(le32(b)) | (static_cast<std::uint64_t>(le32(b + 4)) << 32);
}

// "RIFF" or "RF64"/"BW64", then "WAVE"; sets rf64 for the 64-bit forms.
bool readHead(platform::File& f, bool& rf64) {
  std::uint8_t head[12];
  if (f.read(head, sizeof head) != sizeof head || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
  rf64 = std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0;
  return rf64 || std::memcmp(head, "RIFF", 4) == 0;
}

// The body size of a chunk, with the data chunk's 64-bit size where the
// header defers to ds64. Never more than the file, so a damaged 64-bit size
// cannot wrap the walk's position.
std::uint64_t bodySize(const std::uint8_t* header, const Ds64& ds64, std::uint64_t fileSize) {
  const std::uint32_t size = le32(header + 4);
  if (ds64.present && size == 0xFFFFFFFFu && std::memcmp(header, "data", 4) == 0)
    return std::min(ds64.dataSize, fileSize);
  return size;
}

std::uint64_t padded64(std::uint64_t size) { return size + (size & 1u); }

// Reads a ds64 body at the file's position; false when it is too short.
bool readDs64(platform::File& f, std::uint64_t chunkSize, Ds64& out) {
  std::uint8_t b[24];
  if (chunkSize < sizeof b || f.read(b, sizeof b) != sizeof b) return false;
  out.present = true;
  out.dataSize = le64(b + 8);
  out.sampleCount = le64(b + 16);
  return true;
}

std::string upToFirstZero(std::string s) {
  const auto zero = s.find('\0');
  if (zero != std::string::npos) s.resize(zero);
  return s;
}

}  // namespace

WaveSource::WaveSource() { setIdentity(ErrorSource::Wave, PluginType::Wave, "WAV", "wav"); }

WaveSource::~WaveSource() { stopThread(); }

bool WaveSource::checkExt(const char* extension) { return extensionIs(extension, ".wav"); }

bool WaveSource::loadAudioInfo(const char* path, audioInfo_t& out, std::uint64_t& outOffset, std::uint64_t& outSize) {
  platform::File f;
  std::uint64_t size = 0;
  if (!openForParsing(path, f, size)) return false;
  bool rf64 = false;
  if (!readHead(f, rf64)) {
    reportError(ErrorCodes::InvalidHeader);
    return false;
  }

  audioInfo_t found{};
  Ds64 ds64;
  bool haveFormat = false;
  bool haveData = false;
  bool isFloat = false;
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  std::uint64_t pos = 12;
  chunks::HeaderReader headers(f, size);
  std::uint8_t ch[8];
  while (headers.read(pos, ch, 8) && chunks::isChunkId(ch)) {
    const std::uint64_t chunkSize = bodySize(ch, ds64, size);
    const std::uint64_t body = pos + 8;
    const std::uint64_t next = body + padded64(chunkSize);
    if (!f.seek(body)) break;
    if (rf64 && std::memcmp(ch, "ds64", 4) == 0) {
      if (!readDs64(f, chunkSize, ds64)) {
        reportError(ErrorCodes::InvalidHeader);
        return false;
      }
    } else if (std::memcmp(ch, "fmt ", 4) == 0) {
      std::uint8_t fmt[40] = {};
      if (chunkSize < 16 || f.read(fmt, 16) != 16) {
        reportError(ErrorCodes::InvalidHeader);
        return false;
      }
      const std::uint16_t tag = le16(fmt);
      if (tag == kFormatPcm) {
        isFloat = false;
      } else if (tag == kFormatFloat) {
        isFloat = true;
      } else if (tag == kFormatExtensible) {
        if (chunkSize < 40 || f.read(fmt + 16, 24) != 24) {
          reportError(ErrorCodes::InvalidHeader);
          return false;
        }
        if (std::memcmp(fmt + 24, kPcmGuid, 16) == 0) {
          isFloat = false;
        } else if (std::memcmp(fmt + 24, kFloatGuid, 16) == 0) {
          isFloat = true;
        } else {
          reportError(ErrorCodes::UnsupportedFormat);
          return false;
        }
      } else {
        reportError(ErrorCodes::UnsupportedFormat);
        return false;
      }
      found.channels = le16(fmt + 2);
      found.sampleRate = le32(fmt + 4);
      found.blockAlign = le16(fmt + 12);
      found.bitsPerSample = le16(fmt + 14);
      found.isFloat = isFloat;
      found.frameRatio = 1;
      found.bitRate = 0;
      haveFormat = true;
    } else if (std::memcmp(ch, "fact", 4) == 0) {
      std::uint8_t n[4];
      if (chunkSize >= 4 && f.read(n, 4) == 4) found.sampleCount = le32(n);
    } else if (std::memcmp(ch, "data", 4) == 0) {
      offset = body;
      // A data chunk that claims more than the file holds ends with the file.
      bytes = std::min(padded64(chunkSize), size - std::min(size, body));
      haveData = true;
    }
    pos = next;
  }

  if (!haveFormat || !haveData) {
    reportError(ErrorCodes::MissingChunk);
    return false;
  }
  // Frames must be what the delivery path computes from channels and width.
  const unsigned sampleBytes = (found.bitsPerSample + 7u) / 8u;
  if (found.channels == 0 || found.sampleRate == 0 || sampleBytes == 0 ||
      found.blockAlign != found.channels * sampleBytes || (found.isFloat && found.bitsPerSample != 32)) {
    reportError(ErrorCodes::UnsupportedFormat);
    return false;
  }
  // Only a count that fits: the length comes from the data size, not from here.
  if (ds64.present && ds64.sampleCount != 0)
    found.sampleCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(ds64.sampleCount, UINT32_MAX));
  found.formatType = PluginType::Wave;
  // The stored figure is a hint some writers get wrong; the format fixes it.
  const std::uint64_t perSecond = static_cast<std::uint64_t>(found.sampleRate) * found.blockAlign;
  found.bytesPerSecond = static_cast<std::uint32_t>(std::min<std::uint64_t>(perSecond, UINT32_MAX));
  found.duration = static_cast<double>(bytes) / static_cast<double>(perSecond);
  out = found;
  outOffset = offset;
  outSize = bytes;
  return true;
}

namespace {

// INFO items with a place in the tag record. IMUS ("music by") is the
// composer; ITRK and IPRT both carry the track number.
std::string* infoField(audioTagInfo_t& tags, const std::uint8_t* id) {
  struct Item {
    const char* id;
    std::string audioTagInfo_t::*field;
  };
  static constexpr Item kItems[] = {{"INAM", &audioTagInfo_t::title},       {"IART", &audioTagInfo_t::artist},
                                    {"IPRD", &audioTagInfo_t::album},       {"ITRK", &audioTagInfo_t::trackNumber},
                                    {"IPRT", &audioTagInfo_t::trackNumber}, {"ICRD", &audioTagInfo_t::date},
                                    {"IGNR", &audioTagInfo_t::genre},       {"IMUS", &audioTagInfo_t::composer}};
  for (const Item& item : kItems) {
    if (std::memcmp(id, item.id, 4) == 0) return &(tags.*item.field);
  }
  return nullptr;
}

}  // namespace

bool WaveSource::loadAudioTagInfo(const char* path, audioTagInfo_t& out) {
  platform::File f;
  std::uint64_t size = 0;
  if (!openForParsing(path, f, size)) return false;
  bool rf64 = false;
  if (!readHead(f, rf64)) {
    reportError(ErrorCodes::InvalidHeader);
    return false;
  }
  Ds64 ds64;
  std::uint64_t pos = 12;
  chunks::HeaderReader headers(f, size);
  std::uint8_t ch[12];
  while (headers.read(pos, ch, 8) && chunks::isChunkId(ch)) {
    const std::uint64_t chunkSize = bodySize(ch, ds64, size);
    // A LIST after the data of a large file is found only past the 64-bit size.
    if (rf64 && std::memcmp(ch, "ds64", 4) == 0 && f.seek(pos + 8)) readDs64(f, chunkSize, ds64);
    const std::uint64_t end = std::min(pos + 8 + padded64(chunkSize), size);
    if (std::memcmp(ch, "LIST", 4) == 0 && chunkSize > 4 && f.seek(pos + 8) && f.read(ch + 8, 4) == 4 &&
        std::memcmp(ch + 8, "INFO", 4) == 0) {
      std::uint64_t sub = pos + 12;
      while (sub + 8 <= end) {
        std::uint8_t sh[8];
        if (!f.seek(sub) || f.read(sh, 8) != 8) break;
        const std::uint64_t len = padded(le32(sh + 4));
        // Text that runs past its list or the file ends the list walk.
        if (sub + 8 + len > end) break;
        std::string* field = infoField(out, sh);
        if (field != nullptr && len > 0) {
          std::vector<char> text(static_cast<std::size_t>(len));
          if (f.read(text.data(), text.size()) != text.size()) break;
          const char* in = text.data();
          const int n = static_cast<int>(text.size());
          const auto b0 = static_cast<unsigned char>(in[0]);
          const auto b1 = n > 1 ? static_cast<unsigned char>(in[1]) : 0;
          // A UTF-16 byte-order mark decides before any single-byte reading,
          // which would take FF FE as two letters of code page 1252.
          std::string converted;
          const bool utf16 = (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF);
          const bool ok =
              utf16 ? textConverter->utf16BomToUtf8(converted, in, n & ~1) : textConverter->toUtf8(converted, in, n);
          if (ok) *field = upToFirstZero(std::move(converted));
        }
        sub += 8 + len;
      }
    }
    pos = pos + 8 + padded64(chunkSize);
  }
  out.albumArtist.clear();
  return true;
}

void WaveSource::chooseLayout() {
  if (info.isFloat)
    layout = SampleLayout::FloatLittle;
  else
    layout = info.bitsPerSample == 8 ? SampleLayout::Unsigned8 : SampleLayout::IntLittle;
}

bool WaveSource::readAudioData() {
  chooseLayout();
  return streamFileData(info.blockAlign);
}

bool WaveSource::readAudioDataUseRAM() {
  chooseLayout();
  return loadFileDataToRam(static_cast<std::uint64_t>(info.channels) * info.blockAlign);
}

QUELDA_MODULE_VERSION(kAudioBaseVersion);
extern "C" __attribute__((visibility("default"))) IAudioBase* CreateInstance() {
  return new (std::nothrow) WaveSource();
}
