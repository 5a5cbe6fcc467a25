// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/CommonBuffer.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>

namespace {

// Every change a waiter waits for bumps its word, so a sleep needs no
// timeout of its own: a writer with a full queue sleeps until the reader
// has made the room it asked for.
constexpr auto kNoLimit = std::chrono::hours(1);

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

// Sleeps while word still reads `seen`, for `limit` at most. A change made
// before the call makes it return at once, so no wake-up is lost.
void sleepWhile(std::atomic<std::uint32_t>& word, std::uint32_t seen, std::chrono::nanoseconds limit) {
  if (limit.count() <= 0) return;
  timespec span{};
  span.tv_sec = static_cast<time_t>(limit.count() / 1'000'000'000);
  span.tv_nsec = static_cast<long>(limit.count() % 1'000'000'000);
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, &span, nullptr, 0);
}

}  // namespace

void CommonBuffer::signal(std::atomic<std::uint32_t>& word) {
  word.fetch_add(1, std::memory_order_release);
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void CommonBuffer::setStorage(std::unique_ptr<std::uint8_t[]> storage, std::uint32_t capacity) {
  std::lock_guard<PriorityMutex> guard(lock_);
  storage_ = std::move(storage);
  capacity_ = storage_ ? capacity : 0;
  writePos_ = readPos_ = used_ = 0;
  ++generation_;
}

void CommonBuffer::reset() {
  {
    std::lock_guard<PriorityMutex> guard(lock_);
    writePos_ = readPos_ = used_ = 0;
    ended_ = false;
    ++generation_;
  }
  writerAborted_.store(false);
  readerAborted_.store(false);
  signal(spaceSeq_);
  signal(dataSeq_);
}

int CommonBuffer::waitForSpace(std::uint32_t n) {
  for (bool first = true;; first = false) {
    const std::uint32_t seen = spaceSeq_.load(std::memory_order_acquire);
    if (!first && writerAborted_.load()) return kAborted;
    {
      std::lock_guard<PriorityMutex> guard(lock_);
      if (capacity_ - used_ >= n) {
        writerWaiting_ = false;
        bytesNeeded_ = 0;
        return 0;
      }
      bytesNeeded_ = n;
      writerWaiting_ = true;
    }
    if (writerAborted_.load()) return kAborted;
    sleepWhile(spaceSeq_, seen, kNoLimit);
  }
}

void CommonBuffer::write(const std::uint8_t* data, std::uint32_t n) {
  std::uint8_t* storage = nullptr;
  std::uint32_t at = 0;
  std::uint32_t capacity = 0;
  std::uint64_t generation = 0;
  {
    std::lock_guard<PriorityMutex> guard(lock_);
    if (n > capacity_ - used_) n = capacity_ - used_;  // never overrun the reader
    storage = storage_.get();
    at = writePos_;
    capacity = capacity_;
    generation = generation_;
  }
  // The copy goes into free space, which only this writer fills and the
  // reader never looks at, so it needs no lock: a writer preempted mid-copy
  // cannot hold up the device thread waiting for the lock.
  if (n > 0 && storage != nullptr) {
    const std::uint32_t first = std::min(n, capacity - at);
    std::memcpy(storage + at, data, first);
    if (n > first) std::memcpy(storage, data + first, n - first);
    std::lock_guard<PriorityMutex> guard(lock_);
    // A reset during the copy made these bytes stale: they are not published.
    if (generation == generation_) {
      writePos_ = at + n >= capacity ? at + n - capacity : at + n;
      used_ += n;
    }
  }
  signal(dataSeq_);
}

void CommonBuffer::markEnd() {
  {
    std::lock_guard<PriorityMutex> guard(lock_);
    ended_ = true;
  }
  signal(dataSeq_);
}

int CommonBuffer::waitForData() {
  using Clock = std::chrono::steady_clock;
  const std::int64_t limitNs = readLimitNs_.load();
  const bool bounded = limitNs >= 0;
  const auto deadline = Clock::now() + std::chrono::nanoseconds(bounded ? limitNs : 0);
  for (;;) {
    const std::uint32_t seen = dataSeq_.load(std::memory_order_acquire);
    {
      std::lock_guard<PriorityMutex> guard(lock_);
      if (used_ > 0) return kData;
      if (ended_) return kEnded;
    }
    if (readerAborted_.load()) return kAborted;
    std::chrono::nanoseconds wait = kNoLimit;
    if (bounded) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return kTimedOut;
      wait = std::min<std::chrono::nanoseconds>(wait, left);
    }
    sleepWhile(dataSeq_, seen, wait);
  }
}

std::uint32_t CommonBuffer::read(std::uint8_t* dest, std::uint32_t n) {
  if (n > used_) n = used_;
  if (n == 0) return 0;
  const std::uint32_t first = std::min(n, capacity_ - readPos_);
  std::memcpy(dest, storage_.get() + readPos_, first);
  if (n > first) std::memcpy(dest + first, storage_.get(), n - first);
  readPos_ += n;
  if (readPos_ >= capacity_) readPos_ -= capacity_;
  used_ -= n;
  if (writerWaiting_ && bytesNeeded_ <= capacity_ - used_) {
    writerWaiting_ = false;
    bytesNeeded_ = 0;
    signal(spaceSeq_);
  }
  return n;
}

bool CommonBuffer::isDrained() {
  std::lock_guard<PriorityMutex> guard(lock_);
  return used_ == 0 && ended_;
}

void CommonBuffer::release() {
  {
    std::lock_guard<PriorityMutex> guard(lock_);
    storage_.reset();
    capacity_ = writePos_ = readPos_ = used_ = 0;
    ended_ = false;
    ++generation_;
  }
  readerAborted_.store(true);
  signal(dataSeq_);
  signal(spaceSeq_);
}

void CommonBuffer::onStopRequested() {
  writerAborted_.store(true);
  signal(spaceSeq_);
}

std::uint32_t CommonBuffer::capacity() {
  std::lock_guard<PriorityMutex> guard(lock_);
  return capacity_;
}

std::uint32_t CommonBuffer::used() {
  std::lock_guard<PriorityMutex> guard(lock_);
  return used_;
}
