// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as an audio file whose picture is asked for.
#include <cstddef>
#include <cstdint>

#include "../wave/MemoryFile.h"
#include "plugins/common/art/EmbeddedPicture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile memory;
  const std::string path = memory.set(data, size);
  if (path.empty()) return 0;
  art::readEmbeddedPicture(path);
  return 0;
}
