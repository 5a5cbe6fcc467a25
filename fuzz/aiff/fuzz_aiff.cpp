// SPDX-License-Identifier: GPL-3.0-or-later
// The FORM/AIFF chunk walks: stream description and ID3 chunks.
#include <cstddef>
#include <cstdint>

#include "../wave/MemoryFile.h"
#include "plugins/aiff/AiffSource.h"

// Each input replaces the in-memory file's content, then the AIFF source reads the stream
// description and the tags by that path; both results are ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so one memfd serves every input; set truncates it before each write.
  static MemoryFile file;
  const std::string path = file.set(data, size);
  if (path.empty()) return 0;
  AiffSource source;
  audioInfo_t info{};
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  source.loadAudioInfo(path.c_str(), info, offset, bytes);
  audioTagInfo_t tags;
  source.loadAudioTagInfo(path.c_str(), tags);
  return 0;
}
