// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "contract/IThread.h"

// One worker thread: started, asked to stop, joined. Subclasses supply run().
class Thread : public IThread {
 public:
  Thread() = default;
  ~Thread() override;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Stops a worker still running, joins one that finished on its own, and returns only after the
  // new thread has cleared the stop flag.
  void start() override;
  void stop() override;
  bool isRunning() override;
  bool isStopRequested() override;
  void setFinished(bool finished) override;
  void setListener(IThreadListener* listener) override;

 private:
  void stopAndJoin();

  std::mutex stopLock_;
  // Set by the worker once run() returns; isRunning() reads it together with thread_.
  std::atomic<bool> finished_{false};
  std::unique_ptr<std::thread> thread_;
  std::atomic<bool> stopRequested_{false};
  // Told of every stop request, even one made before it was set.
  std::atomic<IThreadListener*> listener_{nullptr};
};
