// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "contract/IThreadListener.h"
#include "framework/PriorityMutex.h"

// Bounded byte queue between one read thread (writer) and the delivery thread
// (reader). Wake-ups go through futex words, not mutexes, so the reader (the
// device thread) never waits for a lock an ordinary thread holds; the only
// lock it shares is lock(), which has priority inheritance.
class CommonBuffer : public IThreadListener {
 public:
  static constexpr int kData = 0;
  static constexpr int kAborted = 1;
  static constexpr int kEnded = 2;
  static constexpr int kTimedOut = 3;

  CommonBuffer() = default;
  virtual ~CommonBuffer() = default;
  CommonBuffer(const CommonBuffer&) = delete;
  CommonBuffer& operator=(const CommonBuffer&) = delete;

  // Gives the queue its storage, once, before use.
  void setStorage(std::unique_ptr<std::uint8_t[]> storage, std::uint32_t capacity);
  // The longest waitForData() waits for data before giving up; negative:
  // until data, the end or an abort.
  void setReadLimit(std::chrono::nanoseconds limit) { readLimitNs_.store(limit.count()); }

  void reset();
  int waitForSpace(std::uint32_t n);  // 0 room, 1 aborted
  void write(const std::uint8_t* data, std::uint32_t n);
  void markEnd();
  int waitForData();  // kData, kAborted, kEnded (and empty) or kTimedOut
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
  static void signal(std::atomic<std::uint32_t>& word);

  PriorityMutex lock_;  // shared with the device thread
  std::unique_ptr<std::uint8_t[]> storage_;
  std::uint32_t capacity_ = 0;
  std::uint32_t writePos_ = 0;
  std::uint32_t readPos_ = 0;
  std::uint32_t used_ = 0;
  std::uint64_t generation_ = 0;  // moves on at every reset: a copy begun before it is dropped
  bool ended_ = false;
  bool writerWaiting_ = false;
  std::uint32_t bytesNeeded_ = 0;
  // Bumped at every change a waiter may be waiting for; waiters sleep on them.
  std::atomic<std::uint32_t> dataSeq_{0};
  std::atomic<std::uint32_t> spaceSeq_{0};
  std::atomic<bool> readerAborted_{false};
  std::atomic<bool> writerAborted_{false};
  std::atomic<std::int64_t> readLimitNs_{-1};
};
