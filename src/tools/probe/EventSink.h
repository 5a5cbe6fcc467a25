// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "contract/ErrorCode.h"
#include "contract/EventCallback.h"

namespace probe {

// Receives a decoder's events on whichever thread raises them: prints every
// Error as "error=0x%08x", and in words with the file on standard error, and
// counts what the decode loop waits for.
class EventSink {
 public:
  explicit EventSink(std::FILE* out, std::string file = {}) : out_(out), file_(std::move(file)) {}

  static void callback(std::uint64_t value, State state, void* user, unsigned code, const TrackId* trackId);

  int errors();
  int trackFinished();
  bool ramLoadCompleted();
  bool ramLoadStopped();
  // Seconds of the track the RAM load has read so far.
  std::uint64_t ramLoadedSeconds();
  // Waits until the RAM load ends (completed or stopped) or the timeout passes.
  bool waitForRamLoadEnd(std::chrono::milliseconds timeout);

 private:
  void onEvent(std::uint64_t value, State state, unsigned code);

  std::FILE* out_;
  const std::string file_;
  std::mutex lock_;
  std::condition_variable changed_;
  int errors_ = 0;
  int trackFinished_ = 0;
  bool ramCompleted_ = false;
  bool ramStopped_ = false;
  std::uint64_t ramSeconds_ = 0;
};

// One error in words on standard error, naming the file.
void printError(ErrorCode code, const std::string& file);

}  // namespace probe
