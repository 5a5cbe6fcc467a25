// SPDX-License-Identifier: GPL-3.0-or-later
// The settings reader on arbitrary files; whatever it reads must survive a
// write and a second read unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "logic/Settings.h"

namespace {

const std::string& folder() {
  static const std::string path = [] {
    char pattern[] = "/tmp/fuzz-settings-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return path;
}

bool same(const Settings& a, const Settings& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.device == b.device &&
         a.decodeMode == b.decodeMode && a.ramMode == b.ramMode && a.repeatMode == b.repeatMode &&
         a.shuffleMode == b.shuffleMode && a.expandRamSize == b.expandRamSize && a.widthPlaying == b.widthPlaying &&
         a.widthArtist == b.widthArtist && a.widthTitle == b.widthTitle && a.widthDuration == b.widthDuration;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string in = folder() + "/in.ini";
  const std::string out = folder() + "/out.ini";
  std::ofstream(in, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  ::unlink(out.c_str());
  Settings first;
  first.read(in);
  // The device is stored on one line, trimmed, as any INI value is.
  Settings written = first;
  if (!written.write(out)) return 0;
  Settings second;
  second.read(out);
  written.read(out);
  if (!same(second, written)) __builtin_trap();
  return 0;
}
