// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/dsf/DsfHeader.h"

#include <algorithm>
#include <cstring>

#include "contract/PluginType.h"
#include "plugins/common/dsd/DsdErrors.h"

namespace {

// Little-endian read of the given number of bytes: the highest byte is taken first and shifted
// down. For p = {0x1C, 0, 0, 0, 0, 0, 0, 0} and bytes = 8, the result is 28.
std::uint64_t le(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

ErrorCode parseDsfHeader(const std::uint8_t* bytes, std::size_t n, std::uint64_t fileSize, DsfHeader& out) {
  // The zeroed fixed-size copy lets every offset below be read without checking n. With n = 10,
  // the bytes from 10 on stay zero and the "fmt " test fails with MissingChunk.
  std::uint8_t h[DsfHeader::kBytes] = {};
  std::memcpy(h, bytes, std::min(n, sizeof h));

  if (std::memcmp(h, "DSD ", 4) != 0) return ErrorCodes::MissingChunk;
  if (le(h + 4, 8) != 28) return DsdErrorCodes::InvalidChunkSize;
  if (std::memcmp(h + 28, "fmt ", 4) != 0) return ErrorCodes::MissingChunk;
  if (le(h + 32, 8) != 52) return DsdErrorCodes::InvalidChunkSize;
  if (le(h + 40, 4) != 1 || le(h + 44, 4) != 0) return ErrorCodes::UnsupportedFormat;
  const std::uint64_t channelType = le(h + 48, 4);
  if (channelType < 1 || channelType > 7) return ErrorCodes::UnsupportedFormat;
  const std::uint64_t channels = le(h + 52, 4);
  if (channels < 1 || channels > 6) return ErrorCodes::UnsupportedFormat;
  const std::uint64_t fs = le(h + 56, 4);
  if (!dsd::isDsdRate(fs)) return DsdErrorCodes::UnsupportedSampleRate;
  if (le(h + 60, 4) != 1) return DsdErrorCodes::UnsupportedBitDepth;
  // Each channel block must be 4096 bytes, and the four bytes after that field must be zero.
  if (le(h + 72, 4) != 4096 || le(h + 76, 4) != 0) return ErrorCodes::UnsupportedFormat;
  if (std::memcmp(h + 80, "data", 4) != 0) return ErrorCodes::MissingChunk;
  const std::uint64_t dataChunk = le(h + 84, 8);
  // The data chunk size includes its own 12-byte header, so anything under 12 would wrap the
  // subtraction below.
  if (dataChunk < 12) return DsdErrorCodes::InvalidChunkSize;

  out.metadataPointer = le(h + 20, 8);
  out.channels = static_cast<std::uint32_t>(channels);
  out.sampleRate = static_cast<std::uint32_t>(fs);
  out.sampleCount = le(h + 64, 8);
  out.dataOffset = DsfHeader::kBytes;
  // Example: a data chunk size of 1,000,012 in a file of 500,092 bytes gives min(1,000,000,
  // 500,000) = 500,000.
  const std::uint64_t inFile = fileSize > DsfHeader::kBytes ? fileSize - DsfHeader::kBytes : 0;
  out.dataSize = std::min(dataChunk - 12, inFile);
  return 0;
}

void describeDsf(const DsfHeader& header, audioInfo_t& info) {
  const std::uint32_t c = header.channels;
  const std::uint32_t fs = header.sampleRate;
  info.formatType = static_cast<std::uint16_t>(PluginType::Dsf);
  info.channels = static_cast<std::uint16_t>(c);
  info.sampleCount = static_cast<std::uint32_t>(header.sampleCount);
  // Example: fs 2,822,400 with 2 channels gives sampleRate 176,400, blockAlign 6, bitRate
  // 5,644,800 and bytesPerSecond 705,600. Duration uses the raw DSD bytes, so 70,560,000 data
  // bytes give 100 s.
  info.sampleRate = fs / 16;
  info.bitsPerSample = 24;
  info.blockAlign = static_cast<std::uint16_t>(c * 3);
  info.bitRate = c * fs;
  info.bytesPerSecond = c * fs / 8;
  info.duration = static_cast<double>(header.dataSize) / static_cast<double>(info.bytesPerSecond);
  info.frameRatio = 16;
}
