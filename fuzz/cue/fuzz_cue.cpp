// SPDX-License-Identifier: GPL-3.0-or-later
// Cue sheet entries: the sheet as a file beside an empty "disc.wav" that the
// probe reports as a minute of 44.1 kHz stereo, so FILE lines that name it
// reach the range arithmetic. Every entry must lie inside that minute.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "logic/CueEntries.h"

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::uint64_t kFrames = 60ull * kRate;

struct Folder {
  Folder() {
    char name[] = "/tmp/fuzz_cue.XXXXXX";
    if (mkdtemp(name) != nullptr) path = name;
    if (!path.empty()) {
      if (FILE* f = std::fopen((path + "/disc.wav").c_str(), "wb")) std::fclose(f);
    }
  }
  ~Folder() {
    if (path.empty()) return;
    std::remove((path + "/disc.wav").c_str());
    std::remove((path + "/sheet.cue").c_str());
    rmdir(path.c_str());
  }
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Folder folder;
  if (folder.path.empty()) return 0;
  const std::string sheet = folder.path + "/sheet.cue";
  FILE* f = std::fopen(sheet.c_str(), "wb");
  if (f == nullptr) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  if (!written) return 0;

  const cue::AudioProbe probe = [](const std::string&, audioInfo_t& format, audioTagInfo_t&) {
    format = {};
    format.sampleRate = kRate;
    format.channels = 2;
    format.bitsPerSample = 16;
    format.duration = static_cast<double>(kFrames) / kRate;
    return true;
  };
  std::vector<std::string> errors;
  const auto entries = cue::entriesFromCueSheet(sheet, errors, probe);
  for (const TrackInfo& t : entries) {
    if (t.firstFrame >= t.endFrame || t.endFrame > kFrames) __builtin_trap();
  }
  return 0;
}
