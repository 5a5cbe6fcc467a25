// SPDX-License-Identifier: GPL-3.0-or-later
// The MP4 box walk: codec check, stream description, packet tables, chunk
// offset check and text tags.
#include <cstddef>
#include <cstdint>

#include "../wave/MemoryFile.h"
#include "plugins/alac/AlacSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file;
  const std::string path = file.set(data, size);
  if (path.empty()) return 0;
  AlacSource source;
  audioInfo_t info{};
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  if (source.loadAudioInfo(path.c_str(), info, offset, bytes)) {
    source.setAudioInfo(info, {}, offset, bytes);
    source.prePlaying();
    source.getReadSizeDataCount(source.getTotalBytes() / 2);
  }
  audioTagInfo_t tags;
  source.loadAudioTagInfo(path.c_str(), tags);
  return 0;
}
