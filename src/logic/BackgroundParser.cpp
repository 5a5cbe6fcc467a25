// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/BackgroundParser.h"

#include <utility>

BackgroundParser::BackgroundParser(std::function<bool()> step, std::function<void()> idle)
    : step_(std::move(step)), idle_(std::move(idle)) {}

BackgroundParser::~BackgroundParser() { stop(); }

void BackgroundParser::wake() {
  std::lock_guard<std::mutex> guard(lock_);
  pending_ = true;
  // The thread is made on the first wake and again after stop(), which leaves thread_ empty;
  // stopping_ is reset so the new thread does not end at once.
  if (!thread_.joinable()) {
    stopping_ = false;
    thread_ = std::thread(&BackgroundParser::run, this);
  }
  woken_.notify_one();
}

void BackgroundParser::stop() {
  std::thread ending;
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    // The thread is joined outside the lock, because run() takes the lock after each step.
    ending = std::move(thread_);
  }
  woken_.notify_one();
  if (ending.joinable()) ending.join();
}

void BackgroundParser::run() {
  std::unique_lock<std::mutex> guard(lock_);
  while (!stopping_) {
    if (!pending_) {
      woken_.wait(guard, [this] { return pending_ || stopping_; });
      continue;
    }
    // Cleared before the steps, so a wake() that comes during them makes another pass after idle_.
    pending_ = false;
    guard.unlock();
    bool more = true;
    while (more) {
      more = step_();
      std::lock_guard<std::mutex> check(lock_);
      // A stop that comes between steps ends the thread without calling idle_.
      if (stopping_) return;
    }
    idle_();
    guard.lock();
  }
}
