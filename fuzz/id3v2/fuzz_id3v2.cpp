// SPDX-License-Identifier: GPL-3.0-or-later
// The ID3v2 header reader and both frame walkers, with the tag at offset 0.
#include <cstddef>
#include <cstdint>

#include "../wave/MemoryFile.h"
#include "platform/file/File.h"
#include "plugins/common/id3v2/Id3v2Reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile memory;
  const std::string path = memory.set(data, size);
  if (path.empty()) return 0;
  platform::File file;
  if (!file.open(path)) return 0;
  audioTagInfo_t tags;
  id3v2::readTag(file, tags);
  return 0;
}
