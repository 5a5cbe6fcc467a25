// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "contract/IThreadListener.h"
#include "framework/PriorityMutex.h"

// Bounded byte queue between one read thread (writer) and the delivery thread
// (reader). The reader waits in 10 ms steps only, so a device callback never
// sleeps on a signal that is not coming.
class CommonBuffer : public IThreadListener {
 public:
  static constexpr int kIdle = 9999;
  static constexpr int kSignalled = 0;
  static constexpr int kAborted = 1;

  CommonBuffer() = default;
  virtual ~CommonBuffer() = default;
  CommonBuffer(const CommonBuffer&) = delete;
  CommonBuffer& operator=(const CommonBuffer&) = delete;

  // Gives the queue its storage, once, before use.
  void setStorage(std::unique_ptr<std::uint8_t[]> storage, std::uint32_t capacity);

  void reset();
  int waitForSpace(std::uint32_t n);  // 0 room, 1 aborted
  void write(const std::uint8_t* data, std::uint32_t n);
  void markEnd();
  int waitForData();  // 0 data, 1 aborted, 2 ended and empty
  // The caller holds lock() across a run of reads.
  std::uint32_t read(std::uint8_t* dest, std::uint32_t n);
  bool isDrained();
  void release();
  void onStopRequested() override;

  PriorityMutex& lock() { return lock_; }
  // With lock() held.
  std::uint32_t usedLocked() const { return used_; }
  bool endedLocked() const { return ended_; }
  std::uint32_t capacity();
  std::uint32_t used();

 private:
  PriorityMutex lock_;  // shared with the device thread
  std::unique_ptr<std::uint8_t[]> storage_;
  std::uint32_t capacity_ = 0;
  std::uint32_t writePos_ = 0;
  std::uint32_t readPos_ = 0;
  std::uint32_t used_ = 0;
  std::uint64_t generation_ = 0;  // moves on at every reset: a copy begun before it is dropped
  std::mutex spaceLock_;
  std::condition_variable spaceCond_;
  int spaceEvent_ = kIdle;
  std::mutex dataLock_;
  std::condition_variable dataCond_;
  int dataEvent_ = kIdle;
  bool ended_ = false;
  bool writerWaiting_ = false;
  std::uint32_t bytesNeeded_ = 0;
};
