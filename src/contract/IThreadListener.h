// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Told by IThread::stop, before the join, so a worker blocked in a wait can leave.
// No destructor slot: listeners are never deleted through this interface.
class IThreadListener {
 public:
  virtual void onStopRequested() = 0;

 protected:
  ~IThreadListener() = default;
};
