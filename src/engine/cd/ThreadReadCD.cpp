// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/cd/ThreadReadCD.h"

#include "engine/cd/ProcessCD.h"

// run() is ours: the thread must end before this part of the object goes.
ThreadReadCD::~ThreadReadCD() { stop(); }

void ThreadReadCD::run() {
  ProcessCD* owner = owner_.load();
  if (owner == nullptr) return;
  if (owner->getExpandToRAM()) {
    owner->readToRAM();
  } else {
    owner->readStream();
  }
}
