// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "contract/IThreadListener.h"

// Worker thread interface; its virtual destructor, unlike IThreadListener's, lets an owner delete
// it through this pointer.
class IThread {
 public:
  virtual ~IThread() = default;
  virtual void run() = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isRunning() = 0;
  virtual bool isStopRequested() = 0;
  virtual void setFinished(bool finished) = 0;
  virtual void setListener(IThreadListener* listener) = 0;
};
