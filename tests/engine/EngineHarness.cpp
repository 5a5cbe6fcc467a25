// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineHarness.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace enginetest {
namespace {
// record is a static callback that ignores its user pointer, so every harness shares these events.
// The constructor clears them, and every access is under eventsLock.
std::mutex eventsLock;
std::condition_variable eventArrived;
std::vector<EngineEvent> recorded;
}  // namespace

EngineHarness::EngineHarness(const std::string& driversIni) {
  const std::string config = dir_.file("config");
  // The engine's drivers.ini is written to this folder under the private XDG_CONFIG_HOME set
  // below.
  const std::string folder = config + "/Orvane Corporation/Quelda";
  std::filesystem::create_directories(folder);
  std::string text = driversIni;
  const std::string marker = "@CAPTURE@";
  // Every @CAPTURE@ in the text is replaced, searching again from the start after each
  // replacement.
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker)) {
    text.replace(at, marker.size(), captureDir());
  }
  fixtures::writeFile(folder + "/drivers.ini", std::vector<std::uint8_t>(text.begin(), text.end()));
  // Both variables are overwritten before the module is loaded and the engine created, so the
  // engine reads this test's drivers.ini and no system-wide config folder.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_CONFIG_DIRS", dir_.file("no-system-config").c_str(), 1);
  {
    std::lock_guard<std::mutex> guard(eventsLock);
    recorded.clear();
  }
  const char* bin = std::getenv("QUELDA_BIN_DIR");
  if (bin == nullptr) throw std::runtime_error("QUELDA_BIN_DIR is not set");
  // Any failure to load the module or find CreateInstance throws, so the test fails while the
  // harness is being built.
  if (!module_.load(std::string(bin) + "/OutputEngine.so", nullptr)) throw std::runtime_error(module_.lastError());
  auto create = reinterpret_cast<CreateOutputEngineFn>(module_.symbol("CreateInstance"));
  if (create == nullptr) throw std::runtime_error("no CreateInstance");
  engine_ = create();
  engine_->setCallback(&EngineHarness::record);
}

// The engine is deleted in the destructor body, before members such as module_ are destroyed, so
// the engine's code is still loaded while its destructor runs.
EngineHarness::~EngineHarness() { delete engine_; }

void EngineHarness::record(std::uint64_t value, State state, void*, unsigned code, const TrackId* id) {
  {
    std::lock_guard<std::mutex> guard(eventsLock);
    // A null id is stored as hasId false with a default TrackId. The lock is released before
    // waiters are notified.
    recorded.push_back({value, state, code, id != nullptr, id != nullptr ? *id : TrackId{}});
  }
  eventArrived.notify_all();
}

// Returns a copy taken under the lock, so callers can scan it while the engine keeps recording.
std::vector<EngineEvent> EngineHarness::events() {
  std::lock_guard<std::mutex> guard(eventsLock);
  return recorded;
}

std::vector<unsigned> EngineHarness::errors() {
  std::vector<unsigned> out;
  for (const auto& e : events()) {
    if (e.state == Error) out.push_back(e.code);
  }
  return out;
}

int EngineHarness::count(State state) {
  int n = 0;
  for (const auto& e : events()) n += e.state == state ? 1 : 0;
  return n;
}

// Counts every event of the state recorded since construction, not only new ones.
// waitFor(PreloadRequest, 2) therefore waits for the second request ever. Returns false on
// timeout.
bool EngineHarness::waitFor(State state, int wanted, int timeoutMs) {
  std::unique_lock<std::mutex> guard(eventsLock);
  return eventArrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
    return std::count_if(recorded.begin(), recorded.end(), [&](const EngineEvent& e) { return e.state == state; }) >=
           wanted;
  });
}

// Byte 0 holds n truncated to 8 bits, byte 15 is 0x5A, and the rest are zero, so trackId(1) and
// trackId(257) are equal.
TrackId trackId(int n) {
  TrackId id{};
  id.bytes[0] = static_cast<unsigned char>(n);
  id.bytes[15] = 0x5A;
  return id;
}

}  // namespace enginetest
