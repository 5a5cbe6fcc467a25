// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/ThreadAudio.h"

#include "framework/AudioBase.h"

// run() is ours: the thread must end before this part of the object goes.
ThreadAudio::~ThreadAudio() { stop(); }

void ThreadAudio::run() {
  if (owner_ == nullptr) return;
  if (owner_->getExpandToRAM()) {
    owner_->readAudioDataUseRAM();
  } else {
    owner_->readAudioData();
  }
}
