// SPDX-License-Identifier: GPL-3.0-or-later
// The DSDIFF chunk walk, the PROP sub-chunks and the DIIN texts over any bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/StringConverter.h"
#include "plugins/dsdiff/DsdiffChunks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dsdiff::MemorySource source(data, size);
  dsdiff::Layout layout;
  // A layout that readLayout accepts must have channels, and its data must end within the input.
  if (dsdiff::readLayout(source, layout) == 0) {
    if (layout.channels == 0 || layout.dataOffset + layout.dataSize > size) __builtin_trap();
    audioInfo_t info{};
    dsdiff::describe(layout, info);
  }
  dsdiff::ChunkWalker walker(source);
  // The walk runs whatever readLayout returned; only a failed begin ends the input.
  if (walker.begin() != 0) return 0;
  dsdiff::Chunk chunk;
  while (walker.next(chunk)) {
    if (!chunk.is("DIIN") || !chunk.inFile) continue;
    // The chunk's bytes are copied into a vector of exactly chunk.size, so parseEditedMaster gets
    // a buffer that holds that chunk alone.
    std::vector<std::uint8_t> diin(data + chunk.dataPosition, data + chunk.dataPosition + chunk.size);
    audioTagInfo_t tags;
    dsdiff::parseEditedMaster(diin.data(), diin.size(), tags, StringConverter::shared());
  }
  return 0;
}
