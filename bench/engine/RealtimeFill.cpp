// SPDX-License-Identifier: GPL-3.0-or-later
// Plays one file over and over, gaplessly, through the real engine on the
// virtual device's real-time clock, and prints the session record: buffer
// switches, failed and late fills, periods the source was late for, longest
// and 99.9th-percentile fill time, and the buffer size (the fill's budget is
// one buffer period).
// Usage: bench_realtime_fill FILE SECONDS [native|pcm]
// (pcm: DSD converted to PCM, the device offering rates up to 384 kHz)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "contract/IOutputEngine.h"
#include "fixtures/TempDir.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace {

// Shared by onEvent and the main loop; every read and write of the two counters holds this mutex.
std::mutex lock;
int preloadRequests = 0;
int errors = 0;

// Counts preload requests, which the main loop answers by preparing the file again, and counts and
// prints each error code.
void onEvent(std::uint64_t, State state, void*, unsigned code, const TrackId*) {
  std::lock_guard<std::mutex> guard(lock);
  if (state == PreloadRequest) ++preloadRequests;
  if (state == Error) {
    ++errors;
    std::fprintf(stderr, "error=0x%08x\n", code);
  }
}

// Puts the low two bytes of n into the id and leaves the rest zero: n = 300 gives bytes 44 and 1.
// Ids repeat once n passes 65535.
TrackId idOf(int n) {
  TrackId id{};
  id.bytes[0] = static_cast<unsigned char>(n);
  id.bytes[1] = static_cast<unsigned char>(n >> 8);
  return id;
}

// Finds the first "name": value in the record, with or without quotes, up to a comma, quote or
// newline: "rate": 352800, gives 352800. Returns "?" when the key is absent.
std::string field(const std::string& json, const std::string& name) {
  const std::regex pattern("\"" + name + "\": \"?([^,\"\\n]*)");
  std::smatch m;
  return std::regex_search(json, m, pattern) ? m[1].str() : "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_realtime_fill FILE SECONDS [native|pcm]\n");
    return 2;
  }
  const std::string file = argv[1];
  const double seconds = std::atof(argv[2]);
  // With neither native nor pcm given, the DSD output mode used is DoP.
  const bool native = argc > 3 && std::string(argv[3]) == "native";
  const bool pcm = argc > 3 && std::string(argv[3]) == "pcm";

  fixtures::TempDir dir;
  // The settings folder is placed under the directory that XDG_CONFIG_HOME is pointed at below.
  const std::string folder = dir.file("config/Orvane Corporation/Quelda");
  std::filesystem::create_directories(folder);
  {
    std::ofstream ini(folder + "/drivers.ini");
    // A virtual device on a real-time clock with 512-frame buffers, writing its session records to
    // the records folder that is read back at the end.
    ini << "[Bench]\nbackend = virtual\nclock = realtime\nbufferFrames = 512\ncaptureAudio = no\ncapture = "
        << dir.file("records") << "\n";
    // Only the pcm mode lists PCM rates up to 384 kHz for the device.
    if (pcm) ini << "rates = 44100,48000,88200,96000,176400,192000,352800,384000\n";
  }
  // Set before the module is loaded, so the engine finds the settings written above.
  setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);

  platform::DynamicLibrary module;
  // The engine module is loaded from the folder that holds this executable.
  const std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path().string();
  if (!module.load(bin + "/OutputEngine.so", nullptr)) {
    std::fprintf(stderr, "%s\n", module.lastError().c_str());
    return 1;
  }
  auto create = reinterpret_cast<CreateOutputEngineFn>(module.symbol("CreateInstance"));
  IOutputEngine* engine = create != nullptr ? create() : nullptr;
  if (engine == nullptr) return 1;
  engine->setCallback(&onEvent);
  engine->setOutputSettings("Bench", false, 0, native ? DsdOutput::Native : (pcm ? DsdOutput::Pcm : DsdOutput::Dop));
  int next = 1;
  // The first track gets id 1; if it cannot be prepared or started, the benchmark exits with
  // status 1 and prints nothing.
  if (engine->prepare(file, &onEvent, idOf(next)) != 0 || engine->play(0, idOf(next)) != 0) return 1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int answered = 0;
  // Checks for new preload requests every 20 ms until the given number of seconds has passed.
  while (std::chrono::steady_clock::now() < until) {
    int requests = 0;
    {
      std::lock_guard<std::mutex> guard(lock);
      requests = preloadRequests;
    }
    // Every request gets the same file again, so playback never runs dry.
    while (answered < requests) {
      ++answered;
      // Each answer gets a new id, so no two queued tracks share one.
      engine->prepare(file, &onEvent, idOf(++next));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Stopped and deleted before the records are read, so they are complete by then.
  engine->stop();
  delete engine;

  // Prints one line for each .json session record; the error count comes from onEvent, not from
  // the record.
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("records"))) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    const std::string json{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::printf(
        "%s %s Hz %s: %s switches, %s failed, %s late, %s source underruns, longest %s us, p99.9 %s us, %d errors, "
        "%s frames, real-time class %s\n",
        std::filesystem::path(file).filename().c_str(), field(json, "rate").c_str(), field(json, "sampleType").c_str(),
        field(json, "callbacks").c_str(), field(json, "failedFills").c_str(), field(json, "lateFills").c_str(),
        field(json, "sourceUnderruns").c_str(), field(json, "longestFillMicroseconds").c_str(),
        field(json, "fillMicrosecondsP999").c_str(), errors, field(json, "bufferFrames").c_str(),
        field(json, "realtimePriority").c_str());
  }
  // A nonzero exit status means at least one error event was reported.
  return errors == 0 ? 0 : 1;
}
