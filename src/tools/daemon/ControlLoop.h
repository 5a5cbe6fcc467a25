// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// The logic's control thread: jobs posted from any thread run here, one at a
// time, in order.
class ControlLoop {
 public:
  void post(std::function<void()> job);
  // Runs jobs until quit(); `tick` runs after each pause of `period` without jobs.
  void run(std::chrono::milliseconds period, const std::function<void()>& tick);
  void quit();

 private:
  std::mutex lock_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> jobs_;
  bool quit_ = false;
};
