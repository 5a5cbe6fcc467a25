// SPDX-License-Identifier: GPL-3.0-or-later
// FLAC decoding through libFLAC: metadata and tags, a bounded run of frames,
// and a seek into the stream. Each frame's samples must fill whole frames of
// the container width.
#include <cstddef>
#include <cstdint>

#include "../wave/MemoryFile.h"
#include "platform/file/File.h"
#include "plugins/flac/FlacStream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile memory;
  const std::string path = memory.set(data, size);
  if (path.empty()) return 0;
  platform::File file;
  if (!file.open(path)) return 0;
  FlacStream stream;
  if (!stream.open(file, file.size(), true)) return 0;
  const std::size_t frameBytes = std::size_t{stream.channels()} * (stream.containerBits() / 8);
  for (int i = 0; i < 64 && !stream.atEnd(); ++i) {
    if (!stream.decodeNext()) break;
    if (frameBytes != 0 && stream.pcm().size() % frameBytes != 0) __builtin_trap();
    stream.pcm().clear();
    (void)stream.takeDamage(stream.atEnd());
  }
  if (stream.totalSamples() > 0 && stream.seekToSample(stream.totalSamples() / 2)) {
    for (int i = 0; i < 4 && !stream.atEnd(); ++i) {
      if (!stream.decodeNext()) break;
    }
  }
  return 0;
}
