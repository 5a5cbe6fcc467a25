// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// One worker thread that runs `step` until it reports nothing left, then
// calls `idle` once and sleeps until woken again. The steps themselves decide
// what to do (the player logic reads one playlist entry's file per step).
class BackgroundParser {
 public:
  BackgroundParser(std::function<bool()> step, std::function<void()> idle);
  ~BackgroundParser();
  BackgroundParser(const BackgroundParser&) = delete;
  BackgroundParser& operator=(const BackgroundParser&) = delete;

  // New work may be there; starts the thread the first time.
  void wake();
  // Waits for the step under way, then ends the thread; wake() starts it again.
  void stop();

 private:
  void run();

  std::function<bool()> step_;
  std::function<void()> idle_;
  std::mutex lock_;
  std::condition_variable woken_;
  bool pending_ = false;
  bool stopping_ = false;
  std::thread thread_;
};
