// SPDX-License-Identifier: GPL-3.0-or-later
// The MP3 stream analysis: tags, frame search, Xing/LAME/VBRI tags, seek
// table, and the codec layer's frame scan over the same bytes.
#include <cstddef>
#include <cstdint>

#include "../wave/MemoryFile.h"
#include "platform/mp3/Mp3FrameScan.h"
#include "plugins/mp3/Mp3Source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file;
  const std::string path = file.set(data, size);
  if (path.empty()) return 0;
  Mp3Source source;
  audioInfo_t info{};
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  if (source.loadAudioInfo(path.c_str(), info, offset, bytes) && source.openFile(path.c_str()) && source.prePlaying()) {
    std::uint64_t position = 0;
    source.seek(position, 0.375);
    source.seek(position, 1.0);
  }
  audioTagInfo_t tags;
  source.loadAudioTagInfo(path.c_str(), tags);
  for (std::size_t i = 0; i + 4 <= size; ++i) {
    acm::FrameHeader header;
    acm::parseFrameHeader(data + i, header);
  }
  return 0;
}
