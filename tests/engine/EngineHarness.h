// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "contract/IOutputEngine.h"
#include "fixtures/TempDir.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace enginetest {

struct EngineEvent {
  std::uint64_t value;
  State state;
  unsigned code;
  bool hasId;
  TrackId id;
};

// The real OutputEngine module from the build's bin folder, reading a
// drivers.ini of the test's own (under a private XDG config home).
class EngineHarness {
 public:
  explicit EngineHarness(const std::string& driversIni);
  ~EngineHarness();

  IOutputEngine& engine() { return *engine_; }
  const fixtures::TempDir& dir() const { return dir_; }
  std::string captureDir() const { return dir_.file("captures"); }

  static EventCallback callback() { return &EngineHarness::record; }
  std::vector<EngineEvent> events();
  std::vector<unsigned> errors();
  // Waits until `count` events of the state have arrived.
  bool waitFor(State state, int count = 1, int timeoutMs = 20000);
  int count(State state);

 private:
  static void record(std::uint64_t value, State state, void* user, unsigned code, const TrackId* id);
  fixtures::TempDir dir_;
  platform::DynamicLibrary module_;
  IOutputEngine* engine_ = nullptr;
};

TrackId trackId(int n);

}  // namespace enginetest
