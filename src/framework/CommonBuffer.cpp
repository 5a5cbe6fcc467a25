// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/CommonBuffer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
constexpr auto kWaitStep = std::chrono::milliseconds(10);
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
  {
    std::lock_guard<std::mutex> guard(spaceLock_);
    spaceEvent_ = kIdle;
  }
  spaceCond_.notify_all();
  {
    std::lock_guard<std::mutex> guard(dataLock_);
    dataEvent_ = kIdle;
  }
  dataCond_.notify_all();
}

int CommonBuffer::waitForSpace(std::uint32_t n) {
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
  for (;;) {
    {
      std::unique_lock<std::mutex> space(spaceLock_);
      if (spaceEvent_ == kAborted) return 1;
      // Timed, so a wake-up given before we started waiting is never lost for long.
      spaceCond_.wait_for(space, kWaitStep, [this] { return spaceEvent_ != kIdle; });
      if (spaceEvent_ == kAborted) return 1;
      spaceEvent_ = kIdle;
    }
    std::lock_guard<PriorityMutex> guard(lock_);
    if (capacity_ - used_ >= n) {
      writerWaiting_ = false;
      bytesNeeded_ = 0;
      return 0;
    }
    bytesNeeded_ = n;
    writerWaiting_ = true;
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
  {
    std::lock_guard<std::mutex> guard(dataLock_);
    if (dataEvent_ != kAborted) dataEvent_ = kSignalled;
  }
  dataCond_.notify_one();
}

void CommonBuffer::markEnd() {
  std::lock_guard<PriorityMutex> guard(lock_);
  ended_ = true;
}

int CommonBuffer::waitForData() {
  bool ended = false;
  {
    std::lock_guard<PriorityMutex> guard(lock_);
    if (used_ > 0) return 0;
    ended = ended_;
  }
  for (;;) {
    if (ended) return 2;
    {
      std::unique_lock<std::mutex> data(dataLock_);
      if (dataEvent_ == kAborted) return 1;
      if (dataEvent_ != kSignalled) dataCond_.wait_for(data, kWaitStep);
      if (dataEvent_ == kAborted) return 1;
      dataEvent_ = kIdle;
    }
    std::lock_guard<PriorityMutex> guard(lock_);
    if (used_ > 0) return 0;
    ended = ended_;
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
  if (writerWaiting_ && bytesNeeded_ < capacity_ - used_) {
    writerWaiting_ = false;
    bytesNeeded_ = 0;
    {
      std::lock_guard<std::mutex> guard(spaceLock_);
      if (spaceEvent_ != kAborted) spaceEvent_ = kSignalled;
    }
    spaceCond_.notify_one();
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
  {
    std::lock_guard<std::mutex> guard(dataLock_);
    dataEvent_ = kAborted;
  }
  dataCond_.notify_one();
}

void CommonBuffer::onStopRequested() {
  std::lock_guard<PriorityMutex> guard(lock_);
  {
    std::lock_guard<std::mutex> space(spaceLock_);
    spaceEvent_ = kAborted;
  }
  spaceCond_.notify_one();
}

std::uint32_t CommonBuffer::capacity() {
  std::lock_guard<PriorityMutex> guard(lock_);
  return capacity_;
}

std::uint32_t CommonBuffer::used() {
  std::lock_guard<PriorityMutex> guard(lock_);
  return used_;
}
