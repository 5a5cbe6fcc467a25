// SPDX-License-Identifier: GPL-3.0-or-later
// .m3u text: the reader on arbitrary bytes, and any path must come back
// unchanged from the file URL the writer would use for it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "logic/M3uFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<TrackToAdd> entries;
  std::vector<playlistpaths::LineRefusal> refused;
  M3uFile::parse(text, "/nonexistent/list.m3u8", entries, refused);

  if (text.find('\0') == std::string::npos) {
    const std::string path = "/" + text;
    std::string back;
    if (!M3uFile::pathFromFileUrl(M3uFile::fileUrlFromPath(path), back) || back != path) __builtin_trap();
  }
  return 0;
}
