// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/aiff/AiffSource.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "contract/PluginType.h"
#include "plugins/aiff/AiffFormat.h"
#include "plugins/common/id3v2/Id3v2Reader.h"
#include "plugins/common/pcm/ChunkHeaders.h"

namespace {

std::uint16_t be16(const std::uint8_t* b) { return static_cast<std::uint16_t>((b[0] << 8) | b[1]); }
std::uint32_t be32(const std::uint8_t* b) {
  return (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
         (static_cast<std::uint32_t>(b[2]) << 8) | static_cast<std::uint32_t>(b[3]);
}
// Chunk bodies are padded to an even length, so a size of 7 takes 8 bytes in the file.
std::uint64_t padded(std::uint32_t size) { return static_cast<std::uint64_t>(size) + (size & 1u); }

// Opens the file and checks FORM and its type; returns 0 or the error to report.
ErrorCode openForm(platform::File& f, const char* path, std::uint64_t& size, bool& isAifc) {
  // A null path or failed open, an empty file, and a short read or missing "FORM" each give their
  // own code. Any form type other than AIFF or AIFC is unsupported.
  if (path == nullptr || !f.open(path)) return ErrorCodes::FileOpenFailed;
  size = f.size();
  if (size == 0) return ErrorCodes::SeekFailed;
  std::uint8_t head[12];
  if (f.read(head, sizeof head) != sizeof head || std::memcmp(head, "FORM", 4) != 0) return ErrorCodes::InvalidHeader;
  if (std::memcmp(head + 8, "AIFC", 4) == 0) {
    isAifc = true;
  } else if (std::memcmp(head + 8, "AIFF", 4) == 0) {
    isAifc = false;
  } else {
    return aiff::UnsupportedStreamType;
  }
  return 0;
}

}  // namespace

AiffSource::AiffSource() { setIdentity(ErrorSource::Aiff, PluginType::Aiff, "AIFF", "aif,aiff,aifc"); }

AiffSource::~AiffSource() { stopThread(); }

bool AiffSource::checkExt(const char* extension) {
  return extensionIs(extension, ".aif") || extensionIs(extension, ".aiff") || extensionIs(extension, ".aifc");
}

// Walks chunk headers from offset 12, just after the FORM header, until a header can't be read or
// doesn't look like a chunk id. COMM and SSND may come in either order, and a later chunk of
// either kind replaces an earlier one. Nothing is written to the outputs unless the call succeeds.
bool AiffSource::loadAudioInfo(const char* path, audioInfo_t& out, std::uint64_t& outOffset, std::uint64_t& outSize) {
  platform::File f;
  std::uint64_t size = 0;
  bool isAifc = false;
  if (const ErrorCode e = openForm(f, path, size, isAifc); e != 0) {
    reportError(e);
    return false;
  }
  audioInfo_t found{};
  SampleLayout foundLayout = SampleLayout::IntBig;
  bool haveComm = false;
  bool haveData = false;
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  std::uint64_t pos = 12;
  chunks::HeaderReader headers(f, size);
  std::uint8_t ch[8];
  while (headers.read(pos, ch, 8) && chunks::isChunkId(ch)) {
    const std::uint32_t chunkSize = be32(ch + 4);
    const std::uint64_t body = pos + 8;
    if (!f.seek(body)) break;
    if (std::memcmp(ch, "COMM", 4) == 0) {
      // Only the fields read are needed: 18 bytes, 22 with a compression type.
      std::uint8_t comm[22] = {};
      // Bytes of a longer COMM beyond the 22 needed are never read; the next chunk is found from
      // its size.
      const std::size_t want = chunkSize >= 22 ? 22 : 18;
      if (chunkSize < 18 || f.read(comm, want) != want) {
        reportError(ErrorCodes::InvalidHeader);
        return false;
      }
      found = audioInfo_t{};
      found.channels = be16(comm);
      found.sampleCount = be32(comm + 2);
      found.bitsPerSample = be16(comm + 6);
      found.sampleRate = aiff::sampleRateOf(comm + 8);
      aiff::Encoding encoding = aiff::Encoding::BigEndianInt;
      // Plain AIFF, or an AIFC COMM too short to hold a compression type, is read as big-endian
      // integer.
      if (isAifc && want == 22) {
        const auto e = aiff::encodingOf(comm + 18);
        if (!e) {
          reportError(ErrorCodes::UnsupportedFormat);
          return false;
        }
        encoding = *e;
      }
      found.isFloat = encoding == aiff::Encoding::BigEndianFloat;
      foundLayout = encoding == aiff::Encoding::BigEndianFloat    ? SampleLayout::FloatBig
                    : encoding == aiff::Encoding::LittleEndianInt ? SampleLayout::IntLittle
                                                                  : SampleLayout::IntBig;
      haveComm = true;
    } else if (std::memcmp(ch, "SSND", 4) == 0) {
      if (chunkSize < 8) {
        reportError(ErrorCodes::InvalidHeader);
        return false;
      }
      // The SSND body starts with 8 bytes of offset and block size, which are skipped; the sample
      // data follows them.
      offset = body + 8;
      // The pad byte of an odd chunk counts as data; nothing past the file does.
      bytes = std::min(padded(chunkSize) - 8, size - std::min(size, offset));
      haveData = true;
    }
    // The next header sits after the padded body, so an odd size also skips the pad byte.
    pos = body + padded(chunkSize);
  }
  if (!haveComm || !haveData) {
    reportError(ErrorCodes::MissingChunk);
    return false;
  }
  // Integer division rounds down: 12 bits gives 1 byte, while 4 bits gives 0 and is refused below.
  const unsigned sampleBytes = found.bitsPerSample / 8u;
  if (found.channels == 0 || found.sampleRate == 0 || sampleBytes == 0 ||
      (found.isFloat && found.bitsPerSample != 32)) {
    reportError(ErrorCodes::UnsupportedFormat);
    return false;
  }
  found.formatType = PluginType::Aiff;
  found.blockAlign = static_cast<std::uint16_t>(found.channels * sampleBytes);
  // Computed in 64 bits, then truncated to 32 bits. For example, 44100 × 2 × 16 = 1411200 bits per
  // second, which is 176400 bytes per second.
  const std::uint64_t bitRate = static_cast<std::uint64_t>(found.sampleRate) * found.channels * found.bitsPerSample;
  found.bitRate = static_cast<std::uint32_t>(bitRate);
  found.bytesPerSecond = static_cast<std::uint32_t>(bitRate / 8);
  found.duration = bytes != 0 && found.bytesPerSecond != 0 ? static_cast<double>(bytes) / found.bytesPerSecond : 0.0;
  found.frameRatio = 1;
  out = found;
  outOffset = offset;
  outSize = bytes;
  // Stored on the object so that readAudioData and readAudioDataUseRAM can pick it up later.
  fileLayout = foundLayout;
  return true;
}

// Repeats the chunk walk but acts only on "ID3 " and "id3 " chunks, reading each one found into
// out in turn. A failed seek ends the walk without an error, and the call still returns true.
bool AiffSource::loadAudioTagInfo(const char* path, audioTagInfo_t& out) {
  platform::File f;
  std::uint64_t size = 0;
  bool isAifc = false;
  if (const ErrorCode e = openForm(f, path, size, isAifc); e != 0) {
    reportError(e);
    return false;
  }
  std::uint64_t pos = 12;
  chunks::HeaderReader headers(f, size);
  std::uint8_t ch[8];
  while (headers.read(pos, ch, 8) && chunks::isChunkId(ch)) {
    const std::uint32_t chunkSize = be32(ch + 4);
    if (std::memcmp(ch, "ID3 ", 4) == 0 || std::memcmp(ch, "id3 ", 4) == 0) {
      if (!f.seek(pos + 8)) break;
      if (const ErrorCode e = id3v2::readTag(f, out, *textConverter); e != 0) {
        reportError(e);
        return false;
      }
    }
    pos += 8 + padded(chunkSize);
  }
  return true;
}

// For example, stereo 16-bit audio has a blockAlign of 4, which gives 4 × 2 = 8 bytes.
std::uint64_t AiffSource::alignment() const { return static_cast<std::uint64_t>(info.blockAlign) * info.channels; }

bool AiffSource::readAudioData() {
  // Float data always uses FloatBig. Integer data uses the layout recorded by the latest
  // loadAudioInfo.
  layout = info.isFloat ? SampleLayout::FloatBig : fileLayout;
  return streamFileData(alignment());
}

bool AiffSource::readAudioDataUseRAM() {
  layout = info.isFloat ? SampleLayout::FloatBig : fileLayout;
  return loadFileDataToRam(alignment());
}

QUELDA_MODULE_VERSION(kAudioBaseVersion);
// The exported factory; the nothrow new gives null rather than throwing when allocation fails.
extern "C" __attribute__((visibility("default"))) IAudioBase* CreateInstance() {
  return new (std::nothrow) AiffSource();
}
