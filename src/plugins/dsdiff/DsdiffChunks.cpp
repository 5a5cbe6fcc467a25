// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/dsdiff/DsdiffChunks.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "contract/IStringConverter.h"
#include "contract/PluginType.h"
#include "platform/file/File.h"
#include "plugins/common/dsd/DsdErrors.h"
#include "plugins/common/pcm/ChunkHeaders.h"

namespace dsdiff {
namespace {

// Big-endian unsigned value of 1 to 8 bytes; 00 00 AC 44 read as 4 bytes gives 44100.
std::uint64_t be(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

// Bytes after the last complete sub-chunk: tolerated when they are padding.
bool isPadding(const std::uint8_t* p, std::size_t n) {
  // True for n = 0 as well, so an exact fit counts as padding.
  return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

}  // namespace

// Copies what the buffer holds from position, up to n bytes; a position at or past the end gives
// 0.
std::size_t MemorySource::readAt(std::uint64_t position, void* dest, std::size_t n) {
  if (position >= size_) return 0;
  const std::size_t got = std::min<std::uint64_t>(n, size_ - position);
  std::memcpy(dest, data_ + position, got);
  return got;
}

// The size is taken once, when the source is built.
FileSource::FileSource(platform::File& file) : file_(file), size_(file.size()) {}

// Seeks on every call, so the file position is left after the bytes read; a failed seek gives 0.
std::size_t FileSource::readAt(std::uint64_t position, void* dest, std::size_t n) {
  if (!file_.seek(position)) return 0;
  return file_.read(dest, n);
}

bool Chunk::is(const char* four) const { return std::memcmp(id, four, 4) == 0; }

// head is zero-filled, so a short read fails the compares rather than matching stale bytes. The
// container's own size field is not used; the walk runs to the end of the source.
ErrorCode ChunkWalker::begin() {
  std::uint8_t head[16] = {};
  source_.readAt(0, head, sizeof head);
  if (std::memcmp(head, "FRM8", 4) != 0) return ErrorCodes::MissingChunk;
  if (std::memcmp(head + 12, "DSD ", 4) != 0) return ErrorCodes::InvalidHeader;
  // The first chunk follows the 16-byte container header (ID, 8-byte size, form type).
  position_ = 16;
  return 0;
}

// Each chunk header is a 4-byte ID and an 8-byte big-endian size; the size field is left as read
// and position_ is advanced past the body.
bool ChunkWalker::next(Chunk& chunk) {
  const std::uint64_t total = source_.size();
  if (position_ >= total) return false;
  std::uint8_t head[12];
  if (source_.readAt(position_, head, sizeof head) != sizeof head) return false;
  // Zeros or garbage after the last chunk end the walk where they start.
  if (!chunks::isChunkId(head)) {
    position_ = total;
    return false;
  }
  std::memcpy(chunk.id, head, 4);
  chunk.dataPosition = position_ + 12;
  std::uint64_t size = be(head + 4, 8);
  // Written so it cannot wrap when the body would start past the end.
  const std::uint64_t left = total - std::min(total, chunk.dataPosition);
  // Odd sizes take their pad byte only if it fits: size 5 with 10 bytes left becomes 6, while size
  // 5 with 5 left stays 5 and ends exactly at the end.
  if (size % 2 != 0 && size < left) ++size;
  chunk.size = size;
  chunk.inFile = size <= left;
  // A chunk running past the end of the source is the last one.
  position_ = chunk.inFile ? chunk.dataPosition + size : total;
  return true;
}

// The PROP body is "SND " followed by sub-chunks; FS gives a 4-byte rate and CHNL starts with a
// 2-byte channel count, other sub-chunks are skipped, and a repeated one overwrites the earlier
// value. Sub-chunk sizes here are used without pad bytes.
ErrorCode parseProperties(const std::uint8_t* data, std::size_t n, Layout& layout, bool& hasRate, bool& hasChannels) {
  if (n < 4 || std::memcmp(data, "SND ", 4) != 0) return ErrorCodes::MissingChunk;
  std::size_t offset = 4;
  while (offset < n) {
    const std::size_t left = n - offset;
    if (left < 12) return isPadding(data + offset, left) ? 0 : DsdErrorCodes::InvalidChunkSize;
    const std::uint8_t* head = data + offset;
    const std::uint64_t size = be(head + 4, 8);
    // left is at least 12 here, so left - 12 cannot wrap.
    if (size > left - 12) return DsdErrorCodes::InvalidChunkSize;
    const std::uint8_t* body = head + 12;
    if (std::memcmp(head, "FS  ", 4) == 0) {
      if (size < 4) return DsdErrorCodes::InvalidChunkSize;
      layout.sampleRate = static_cast<std::uint32_t>(be(body, 4));
      if (!dsd::isDsdRate(layout.sampleRate)) return DsdErrorCodes::UnsupportedSampleRate;
      hasRate = true;
    } else if (std::memcmp(head, "CHNL", 4) == 0) {
      if (size < 2) return DsdErrorCodes::InvalidChunkSize;
      layout.channels = static_cast<std::uint32_t>(be(body, 2));
      hasChannels = true;
    }
    offset += 12 + static_cast<std::size_t>(size);
  }
  return 0;
}

// Walks the top-level chunks: PROP is parsed, DSD marks where the samples lie, and DST makes the
// file unreadable. A repeated chunk overwrites what the earlier one set.
ErrorCode readLayout(ByteSource& source, Layout& layout) {
  ChunkWalker walker(source);
  if (const ErrorCode code = walker.begin(); code != 0) return code;
  bool hasProperties = false;
  bool hasRate = false;
  bool hasChannels = false;
  bool hasData = false;
  Chunk chunk;
  while (walker.next(chunk)) {
    if (chunk.is("PROP")) {
      // A PROP chunk running past the end is not parsed.
      if (!chunk.inFile) return DsdErrorCodes::InvalidChunkSize;
      std::vector<std::uint8_t> data;
      try {
        // inFile holds chunk.size within the source, which bounds this buffer.
        data.resize(static_cast<std::size_t>(chunk.size));
      } catch (const std::exception&) {
        return ErrorCodes::OutOfMemory;
      }
      if (source.readAt(chunk.dataPosition, data.data(), data.size()) != data.size()) {
        return DsdErrorCodes::InvalidChunkSize;
      }
      if (const ErrorCode code = parseProperties(data.data(), data.size(), layout, hasRate, hasChannels); code != 0) {
        return code;
      }
      hasProperties = true;
    } else if (chunk.is("DSD ")) {
      // A cut-off file plays what it holds.
      layout.dataOffset = chunk.dataPosition;
      // A declared size of 1000 at data position 100 in a 600-byte source gives 500.
      layout.dataSize = std::min(chunk.size, source.size() - std::min(source.size(), chunk.dataPosition));
      hasData = true;
    } else if (chunk.is("DST ")) {
      return ErrorCodes::InvalidHeader;
    }
  }
  // Each of the four must have been seen.
  if (!hasProperties || !hasRate || !hasChannels || !hasData) return ErrorCodes::MissingChunk;
  // No channels, or more than the stream description can count.
  if (layout.channels == 0 || static_cast<std::uint64_t>(layout.channels) * layout.sampleRate > 0xFFFFFFFFull) {
    return ErrorCodes::UnsupportedFormat;
  }
  return 0;
}

// DITI fills the title and DIAR the artist from a 4-byte length followed by that many bytes of
// text; other sub-chunks are skipped, and a repeat overwrites the field.
ErrorCode parseEditedMaster(const std::uint8_t* data, std::size_t n, audioTagInfo_t& tags,
                            IStringConverter& converter) {
  std::size_t offset = 0;
  while (offset < n) {
    const std::size_t left = n - offset;
    if (left < 12) return isPadding(data + offset, left) ? 0 : DsdErrorCodes::InvalidChunkSize;
    const std::uint8_t* head = data + offset;
    const std::uint64_t size = be(head + 4, 8);
    if (size > left - 12) return DsdErrorCodes::InvalidChunkSize;
    const std::uint8_t* body = head + 12;
    std::string* field = nullptr;
    if (std::memcmp(head, "DITI", 4) == 0) field = &tags.title;
    if (std::memcmp(head, "DIAR", 4) == 0) field = &tags.artist;
    if (field != nullptr) {
      if (size < 4) return DsdErrorCodes::InvalidChunkSize;
      const std::uint64_t length = be(body, 4);
      if (length > size - 4) return DsdErrorCodes::InvalidChunkSize;
      std::string text;
      converter.toUtf8(text, reinterpret_cast<const char*>(body + 4), static_cast<int>(length));
      *field = text;
    }
    // Odd sizes skip their pad byte, but never past n: size 5 moves 18 bytes when room allows.
    offset += 12 + static_cast<std::size_t>(std::min<std::uint64_t>(size + size % 2, left - 12));
  }
  return 0;
}

// DSD is described as 24-bit frames at a sixteenth of the DSD rate. Two channels at 2822400 give
// sampleRate 176400, blockAlign 6, bitRate 5644800 and bytesPerSecond 705600, the stored DSD bytes
// per second, which turns dataSize into the duration.
void describe(const Layout& layout, audioInfo_t& info) {
  const std::uint32_t c = layout.channels;
  const std::uint32_t fs = layout.sampleRate;
  info.formatType = static_cast<std::uint16_t>(PluginType::Dsdiff);
  info.channels = static_cast<std::uint16_t>(c);
  // No sample count is given here; the duration comes from the data size.
  info.sampleCount = 0;
  info.sampleRate = fs / 16;
  info.bitsPerSample = 24;
  info.blockAlign = static_cast<std::uint16_t>(c * 3);
  info.bitRate = c * fs;
  info.bytesPerSecond = c * fs / 8;
  info.duration = static_cast<double>(layout.dataSize) / static_cast<double>(info.bytesPerSecond);
  info.frameRatio = 16;
}

}  // namespace dsdiff
