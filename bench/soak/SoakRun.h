// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "Watchdog.h"
#include "logic/PostedListener.h"
#include "logic/VeltoLogic.h"

// Random commands against the player, from one control thread, the way a
// window would give them: every listener report is taken and answered there
// between commands, and the play state and time are polled as a window's
// timer would. Every call into the player runs under the watchdog.
class SoakRun {
 public:
  SoakRun(std::unique_ptr<VeltoLogic> logic, std::vector<std::string> media, std::uint64_t seed,
          std::chrono::milliseconds watchdogLimit);
  ~SoakRun();
  SoakRun(const SoakRun&) = delete;
  SoakRun& operator=(const SoakRun&) = delete;

  // Before the commands, sessions whose failed fills are known: one file
  // started and stopped, then the whole playlist played through untouched.
  void baseline();
  void run(int commands);
  // Stops playback, takes what is still queued and deletes the player.
  void finish();
  void report(std::FILE* out) const;

 private:
  enum Command { Play, Pause, Seek, Next, Previous, Stop, Shuffle, Repeat, Add, Remove, Move, Ram, kCommands };
  struct Tally {
    int count = 0;
    int refused = 0;  // returned false
    double longestMs = 0.0;
  };

  Command pick();
  void execute(Command c);
  bool call(Command c, const std::string& what, const std::function<bool()>& f);
  void pumpFor(std::chrono::milliseconds span);
  void take(const PostedListener::Message& m);
  void poll();
  int randomIndex();
  std::vector<int> randomIndexes();
  int between(int low, int high);
  void remember(const std::string& what);
  void stalled(const std::string& what, double seconds);

  std::vector<std::string> media_;
  std::uint64_t seed_;
  std::mt19937_64 random_;
  std::shared_ptr<PostedListener> listener_;
  std::vector<TrackInfo> tracks_;  // the playlist as the last edit handed it back
  bool ram_ = false;
  int commandsRun_ = 0;
  std::chrono::steady_clock::time_point started_;
  double seconds_ = 0.0;
  Tally tallies_[kCommands];
  std::map<int, int> messages_;          // by PostedListener::Message::Kind
  std::map<std::uint32_t, int> errors_;  // by code
  int answers_ = 0;

  mutable std::mutex recentLock_;
  std::deque<std::string> recent_;  // the last calls, for a deadlock report
  Watchdog watchdog_;
  std::unique_ptr<VeltoLogic> logic_;  // deleted before the watchdog stops watching
};
