// SPDX-License-Identifier: GPL-3.0-or-later
// Adding 10,000 files to the playlist (each one's format read through the
// engine module) and opening a 10,000-entry playlist file, with the peak
// resident memory of the process after each.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logic/VeltoLogic.h"

namespace {

constexpr int kFiles = 10000;

// VmHWM is the peak resident set in kB; stod skips the space after the prefix and stops at the
// unit, and dividing by 1024 gives megabytes. Returns 0 if the line is missing.
double peakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0.0;
}

// 10,000 short 16-bit stereo WAVE files and a playlist naming them all.
struct Library {
  std::string folder;
  std::vector<std::string> paths;
  std::string playlist;

  Library() {
    char pattern[] = "/tmp/quelda-bench-XXXXXX";
    // mkdtemp fills in the X characters and creates the folder.
    folder = ::mkdtemp(pattern);
    // A fixed 44-byte header, followed in each file by 64 zero bytes of sample data.
    const unsigned char header[44] = {'R', 'I', 'F', 'F', 36 + 64, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                      ' ', 16,  0,   0,   0,       1, 0,   2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1,
                                      2,   0,   4,   0,   16,      0, 'd', 'a', 't', 'a',  64,   0,   0,   0};
    std::ofstream list(folder + "/all.ppl", std::ios::binary);
    for (int i = 0; i < kFiles; ++i) {
      const std::string path = folder + "/track-" + std::to_string(i) + ".wav";
      std::ofstream f(path, std::ios::binary);
      f.write(reinterpret_cast<const char*>(header), sizeof header);
      f.write(std::string(64, '\0').data(), 64);
      paths.push_back(path);
      // One playlist line per file: the quoted path, title, artist and a number, ended by CR LF.
      list << '"' << path << "\",\"Title " << i << "\",\"Artist\",0.000363\r\n";
    }
    playlist = folder + "/all.ppl";
  }
  // Removes every generated file when the shared instance is destroyed at program exit.
  ~Library() { std::filesystem::remove_all(folder); }
};

// Built once on first use and shared by both benchmarks, so the 10,000 files are written only
// once.
Library& library() {
  static Library instance;
  return instance;
}

void AddTenThousandFiles(benchmark::State& state) {
  Library& lib = library();
  for (auto _ : state) {
    // A new VeltoLogic on each iteration, so no playlist state carries over.
    VeltoLogic logic;
    if (!logic.initialize()) {
      state.SkipWithError("the engine module did not load");
      return;
    }
    std::vector<TrackInfo> out;
    logic.addFiles(out, lib.paths, -1);
    if (out.size() != static_cast<std::size_t>(kFiles)) state.SkipWithError("not every file was added");
  }
  // VmHWM is a high-water mark for the whole process, so this figure also includes building the
  // library and any benchmark that ran earlier.
  state.counters["peak_MB"] = peakMegabytes();
}

void OpenTenThousandEntryPlaylist(benchmark::State& state) {
  Library& lib = library();
  for (auto _ : state) {
    VeltoLogic logic;
    if (!logic.initialize()) {
      state.SkipWithError("the engine module did not load");
      return;
    }
    std::vector<TrackInfo> out;
    logic.openPlaylist(out, lib.playlist.c_str());
    if (out.size() != static_cast<std::size_t>(kFiles)) state.SkipWithError("not every entry was read");
  }
  state.counters["peak_MB"] = peakMegabytes();
}

// One iteration each, reported in seconds of wall-clock time.
BENCHMARK(AddTenThousandFiles)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(OpenTenThousandEntryPlaylist)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
