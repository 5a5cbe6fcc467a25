// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/Thread.h"

#include <latch>

Thread::~Thread() { stopAndJoin(); }

void Thread::start() {
  if (thread_ && !finished_.load()) stop();
  if (thread_) {
    // Finished on its own: join quietly, without a stop request or listener call.
    if (thread_->joinable()) thread_->join();
    thread_.reset();
  }
  finished_.store(false);
  // Wait until the new thread has cleared the stop flag, so that a stop()
  // right after start() cannot be wiped out by the clear.
  std::latch started(1);
  thread_ = std::make_unique<std::thread>([this, &started] {
    stopRequested_.store(false);
    started.count_down();
    run();
    finished_.store(true);
  });
  started.wait();
}

void Thread::stop() { stopAndJoin(); }

void Thread::stopAndJoin() {
  if (!thread_) return;
  {
    std::lock_guard<std::mutex> guard(stopLock_);
    stopRequested_.store(true);
  }
  if (IThreadListener* listener = listener_.load()) listener->onStopRequested();
  if (thread_->joinable()) thread_->join();
  thread_.reset();
}

bool Thread::isRunning() { return thread_ != nullptr && !finished_.load(); }

bool Thread::isStopRequested() { return stopRequested_.load(); }

void Thread::setFinished(bool finished) { finished_.store(finished); }

void Thread::setListener(IThreadListener* listener) {
  listener_.store(listener);
  // The worker may set its listener after a stop was asked for: pass it on,
  // or the worker could wait on its buffer with nobody left to wake it.
  if (listener != nullptr && stopRequested_.load()) listener->onStopRequested();
}
