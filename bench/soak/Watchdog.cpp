// SPDX-License-Identifier: GPL-3.0-or-later
#include "Watchdog.h"

#include <algorithm>

Watchdog::Watchdog(std::chrono::milliseconds limit, std::function<void(const std::string&, double)> onStall)
    : limit_(limit), onStall_(std::move(onStall)), thread_([this] { loop(); }) {}

Watchdog::~Watchdog() {
  {
    // quit_ is set under the lock before notify, so the loop cannot check it, miss the change and
    // then sleep.
    std::lock_guard<std::mutex> guard(lock_);
    quit_ = true;
  }
  wake_.notify_one();
  // join waits for loop() to see quit_ and return.
  thread_.join();
}

// Only one call is watched at a time. A nested begin replaces the label and restarts the clock,
// and any end clears active_.
void Watchdog::begin(std::string what) {
  std::lock_guard<std::mutex> guard(lock_);
  what_ = std::move(what);
  since_ = std::chrono::steady_clock::now();
  active_ = true;
}

void Watchdog::end() {
  std::lock_guard<std::mutex> guard(lock_);
  active_ = false;
}

void Watchdog::loop() {
  std::unique_lock<std::mutex> guard(lock_);
  while (!quit_) {
    // Checks at a quarter of the limit, kept between 1 and 100 ms. For example, a 10 s limit
    // checks every 100 ms and a 20 ms limit every 5 ms. A spurious wakeup only adds a check.
    wake_.wait_for(guard, std::clamp(limit_ / 4, std::chrono::milliseconds(1), std::chrono::milliseconds(100)));
    if (quit_ || !active_) continue;
    const auto running = std::chrono::steady_clock::now() - since_;
    if (running < limit_) continue;
    // The label and time are copied while locked, because begin() may change what_ and since_ once
    // the lock is released.
    const std::string what = what_;
    const double seconds = std::chrono::duration<double>(running).count();
    // lock_ is released around onStall_, so the callback can take its own time without blocking
    // the control thread's begin and end.
    guard.unlock();
    onStall_(what, seconds);
    guard.lock();
  }
}
