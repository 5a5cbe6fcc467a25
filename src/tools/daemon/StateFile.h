// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "logic/IVeltoLogicAPI.h"

// What the daemon keeps across restarts: the queue (a .ppl file, written to
// a temporary file and renamed), and beside it the current entry, position,
// play state, volume and play options (an INI file, written the same way).
class StateFile {
 public:
  explicit StateFile(std::string folder);
  bool save(IVeltoLogicAPI& logic) const;
  // Loads what was saved; the entry that was playing or paused is started
  // again at its position (and paused again).
  void restore(IVeltoLogicAPI& logic) const;

 private:
  std::string queuePath() const { return folder_ + "daemon-queue.ppl"; }
  std::string statePath() const { return folder_ + "daemon-state.ini"; }
  std::string folder_;
};
