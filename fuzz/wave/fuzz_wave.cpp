// SPDX-License-Identifier: GPL-3.0-or-later
// The RIFF/WAVE chunk walks: stream description and INFO tags.
#include <cstddef>
#include <cstdint>

#include "MemoryFile.h"
#include "plugins/wave/WaveSource.h"

// Each input replaces the in-memory file's content, then the WAVE source reads the stream
// description and the INFO tags by that path; both results are ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file;
  const std::string path = file.set(data, size);
  // An empty path means the memfd could not be created, truncated or written.
  if (path.empty()) return 0;
  WaveSource source;
  audioInfo_t info{};
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  source.loadAudioInfo(path.c_str(), info, offset, bytes);
  audioTagInfo_t tags;
  source.loadAudioTagInfo(path.c_str(), tags);
  return 0;
}
