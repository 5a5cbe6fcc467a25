// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "framework/Thread.h"

class AudioBase;

// A decoder's read thread: runs the owner's streaming or expand-to-RAM body.
class ThreadAudio : public Thread {
 public:
  ThreadAudio() = default;
  ~ThreadAudio() override;
  void run() override;
  void setOwner(AudioBase* owner) { owner_ = owner; }

 private:
  AudioBase* owner_ = nullptr;
};
