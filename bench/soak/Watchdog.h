// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Watches the control thread: every call into the player is bracketed by
// begin/end, and a call still running after the limit is taken for a
// deadlock. onStall runs on the watchdog's own thread and must not return.
class Watchdog {
 public:
  Watchdog(std::chrono::milliseconds limit, std::function<void(const std::string& what, double seconds)> onStall);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void begin(std::string what);
  void end();

 private:
  void loop();

  const std::chrono::milliseconds limit_;
  const std::function<void(const std::string&, double)> onStall_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool quit_ = false;
  bool active_ = false;
  std::string what_;
  std::chrono::steady_clock::time_point since_;
  std::thread thread_;  // last: starts once the rest is in place
};

// Brackets one call.
class Watched {
 public:
  Watched(Watchdog& dog, std::string what) : dog_(dog) { dog_.begin(std::move(what)); }
  ~Watched() { dog_.end(); }
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;

 private:
  Watchdog& dog_;
};
