// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlLoop.h"

void ControlLoop::post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    jobs_.push_back(std::move(job));
  }
  // Notified after the lock is released, so the woken run() can take it at once.
  posted_.notify_one();
}

void ControlLoop::quit() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    quit_ = true;
  }
  posted_.notify_one();
}

void ControlLoop::run(std::chrono::milliseconds period, const std::function<void()>& tick) {
  std::unique_lock<std::mutex> guard(lock_);
  while (!quit_) {
    // Waits only while the queue is empty. A timeout without job or quit runs tick with the lock
    // released. A steady flow of jobs keeps tick from running.
    if (jobs_.empty() && !posted_.wait_for(guard, period, [&] { return quit_ || !jobs_.empty(); })) {
      guard.unlock();
      tick();
      guard.lock();
      continue;
    }
    // Quit wins over queued jobs: any left in jobs_ never run.
    if (quit_) break;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    // The job runs unlocked so it can call post or quit itself without deadlock.
    guard.unlock();
    job();
    guard.lock();
  }
}
