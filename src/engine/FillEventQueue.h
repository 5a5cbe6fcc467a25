// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "contract/State.h"
#include "contract/TrackId.h"

// One event raised on the device thread, copied whole: the track id it names
// may be gone by the time the control side reads it.
struct FillEvent {
  std::uint64_t value = 0;
  State state = PlayTime;
  void* user = nullptr;
  unsigned code = 0;
  bool hasId = false;
  TrackId id{};
};

// Single producer (the device thread), single consumer (the thread that runs
// the handlers). Both ends are wait-free: a push is two atomic loads, a copy
// and a store, and a full queue drops the event and counts it rather than
// making the device thread wait. All storage is taken at construction.
class FillEventQueue {
 public:
  explicit FillEventQueue(std::size_t capacity) {
    std::size_t size = 1;
    while (size < capacity) size <<= 1;
    slots_ = std::make_unique<FillEvent[]>(size);
    mask_ = size - 1;
  }

  bool push(const FillEvent& event) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) > mask_) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    slots_[tail & mask_] = event;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  bool pop(FillEvent& event) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return false;
    event = slots_[head & mask_];
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  bool empty() const { return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire); }
  std::size_t capacity() const { return mask_ + 1; }
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  std::unique_ptr<FillEvent[]> slots_;
  std::size_t mask_ = 0;
  alignas(64) std::atomic<std::size_t> head_{0};
  alignas(64) std::atomic<std::size_t> tail_{0};
  std::atomic<std::uint64_t> dropped_{0};
};
