// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "contract/ErrorCode.h"

// A whole track in memory: a table of pages taken from the system as data
// arrive, under a ceiling and a check against free physical memory.
class RamExpandBuffer {
 public:
  static constexpr std::uint64_t kPageSize = 262'144;
  static constexpr std::uint64_t kDefaultCeiling = 500'000'000;

  RamExpandBuffer() = default;
  virtual ~RamExpandBuffer();
  RamExpandBuffer(const RamExpandBuffer&) = delete;
  RamExpandBuffer& operator=(const RamExpandBuffer&) = delete;

  // 0, RamLimitExceeded or RamAllocFailed, without a source byte.
  ErrorCode allocate(std::uint64_t bytes, std::uint64_t channels, std::uint64_t sampleRate,
                     std::uint64_t bytesPerSample);
  bool write(const std::uint8_t* data, std::uint64_t n, bool& newSecond);
  void setReadPosition(double fraction);
  std::uint64_t remainingBytes();
  std::uint64_t currentSeconds();
  bool isAtEnd();
  void setCeiling(std::uint64_t bytes);

  // The caller holds lock() for these and for the *Locked accessors.
  std::uint8_t* readAt(std::uint8_t* dest, std::uint64_t n);
  void advanceReadPosition(std::uint64_t n);
  void freeAll();
  std::uint64_t remainingBytesLocked() const { return writePos_ - readPos_; }
  std::uint64_t currentSecondsLocked() const;

  std::mutex& lock() { return lock_; }

  // Read-only views for diagnostics and tests.
  std::uint64_t storeSize();
  std::uint64_t pageCount();
  std::uint64_t committedPages();
  std::uint64_t writePosition();
  std::uint64_t readPosition();
  std::uint64_t ceiling();

  // Free physical memory as the store sees it; replaceable so the check can be tested.
  using MemoryProbe = std::uint64_t (*)();
  void setMemoryProbe(MemoryProbe probe) { memoryProbe_ = probe; }

 private:
  std::uint8_t* commitPage(std::uint64_t index);

  std::mutex lock_;
  std::uint64_t ceiling_ = kDefaultCeiling;
  std::unique_ptr<std::uint8_t*[]> pages_;
  std::uint64_t pageCount_ = 0;
  std::uint64_t storeSize_ = 0;
  std::uint64_t writePos_ = 0;
  std::uint64_t readPos_ = 0;
  std::uint64_t sampleRate_ = 0;
  std::uint64_t bytesPerSample_ = 0;
  std::uint64_t channels_ = 0;
  std::uint64_t frameBytes_ = 0;
  std::uint64_t bytesPerSecond_ = 0;
  MemoryProbe memoryProbe_ = nullptr;
};
