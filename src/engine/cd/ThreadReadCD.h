// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>

#include "framework/Thread.h"

class ProcessCD;

// The CD source's reading thread: streams the track into the block buffer, or
// loads it into the RAM store when Expand to RAM is on.
class ThreadReadCD : public Thread {
 public:
  ThreadReadCD() = default;
  ~ThreadReadCD() override;
  void run() override;
  void setOwner(ProcessCD* owner) { owner_.store(owner); }

 private:
  std::atomic<ProcessCD*> owner_{nullptr};
};
