// SPDX-License-Identifier: GPL-3.0-or-later
// Playlist lines: the tokenizer and the line reader on arbitrary bytes, and
// a written line must read back to the same fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "logic/PlaylistFile.h"
#include "logic/PlaylistTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    std::vector<std::string> fields;
    PlaylistTokenizer::split(line, fields);
    TrackInfo track;
    PlaylistFile::parseLine(line, track);
    start = end;
  }
  // Any text survives a write and read as the first three fields.
  TrackInfo written;
  written.path = text.substr(0, size / 3);
  written.title = text.substr(size / 3, size / 3);
  written.artist = text.substr(2 * (size / 3));
  std::string line = PlaylistFile::formatLine(written);
  line.erase(line.size() - 2, 1);  // CR LF as a reader sees it
  std::vector<std::string> fields;
  if (written.path.find('\n') == std::string::npos && written.title.find('\n') == std::string::npos &&
      written.artist.find('\n') == std::string::npos) {
    if (!PlaylistTokenizer::split(line, fields) || fields.size() != 4 || fields[0] != written.path ||
        fields[1] != written.title || fields[2] != written.artist) {
      __builtin_trap();
    }
  }
  return 0;
}
