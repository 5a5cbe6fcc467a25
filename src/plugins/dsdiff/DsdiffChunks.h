// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

#include "contract/AudioInfo.h"
#include "contract/AudioTagInfo.h"
#include "contract/ErrorCode.h"

class IStringConverter;

namespace platform {
class File;
}

// The FRM8 container walk of DSDIFF files, over any byte source so that it can
// be tested and fuzzed without files. Nothing read from the file sizes an
// allocation beyond the file, and no field is read past the end of its chunk.
namespace dsdiff {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() = 0;
  // Bytes copied; fewer than n at the end of the source.
  virtual std::size_t readAt(std::uint64_t position, void* dest, std::size_t n) = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t size() override { return size_; }
  std::size_t readAt(std::uint64_t position, void* dest, std::size_t n) override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

class FileSource : public ByteSource {
 public:
  explicit FileSource(platform::File& file);
  std::uint64_t size() override { return size_; }
  std::size_t readAt(std::uint64_t position, void* dest, std::size_t n) override;
  platform::File& file() { return file_; }

 private:
  platform::File& file_;
  std::uint64_t size_;
};

// One top-level chunk: its identifier, where its data start and its size with
// an odd size raised to even (the pad byte belongs to the chunk).
struct Chunk {
  char id[5] = {};
  std::uint64_t dataPosition = 0;
  std::uint64_t size = 0;
  bool inFile = false;  // the whole chunk lies inside the source
  bool is(const char* four) const;
};

class ChunkWalker {
 public:
  explicit ChunkWalker(ByteSource& source) : source_(source) {}
  // Checks "FRM8" (MissingChunk) and the form type "DSD " (InvalidHeader).
  ErrorCode begin();
  // The next chunk, false at the end of the source.
  bool next(Chunk& chunk);

 private:
  ByteSource& source_;
  std::uint64_t position_ = 0;
};

struct Layout {
  std::uint32_t sampleRate = 0;  // DSD rate
  std::uint32_t channels = 0;
  std::uint64_t dataOffset = 0;
  std::uint64_t dataSize = 0;
};

// The stream description walk: PROP (FS, CHNL), "DSD " and the refusal of "DST ".
ErrorCode readLayout(ByteSource& source, Layout& layout);
// PROP chunk data: "SND " then packed sub-chunks.
ErrorCode parseProperties(const std::uint8_t* data, std::size_t n, Layout& layout, bool& hasRate, bool& hasChannels);
// DIIN chunk data: DITI and DIAR set title and artist through the converter.
ErrorCode parseEditedMaster(const std::uint8_t* data, std::size_t n, audioTagInfo_t& tags, IStringConverter& converter);

void describe(const Layout& layout, audioInfo_t& info);

}  // namespace dsdiff
