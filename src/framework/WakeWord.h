// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>

// A counter to sleep on. A waiter reads value(), checks what it waits for,
// then sleeps while the counter still reads the same; whoever changes that
// state calls bump() afterwards. No wake-up is lost, no mutex is taken, and
// bump() makes a system call only while someone sleeps, so the device thread
// may call it.
class WakeWord {
 public:
  std::uint32_t value() const { return word_.load(std::memory_order_seq_cst); }

  // Returns at a bump after `seen` was read, after `limit`, or spuriously.
  void waitWhile(std::uint32_t seen, std::chrono::nanoseconds limit) {
    if (limit.count() <= 0) return;
    timespec span{};
    span.tv_sec = static_cast<time_t>(limit.count() / 1'000'000'000);
    span.tv_nsec = static_cast<long>(limit.count() % 1'000'000'000);
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word_), FUTEX_WAIT_PRIVATE, seen, &span, nullptr, 0);
    sleepers_.fetch_sub(1, std::memory_order_seq_cst);
  }

  void bump() {
    word_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0) {
      syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }
  }

 private:
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                std::atomic<std::uint32_t>::is_always_lock_free);
  std::atomic<std::uint32_t> word_{0};
  std::atomic<std::uint32_t> sleepers_{0};
};
