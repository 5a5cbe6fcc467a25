// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/RamExpandBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/memory/PageMemory.h"
#include "platform/memory/PhysicalMemory.h"

// Locked so a thread still inside a locked method finishes before the pages are returned.
RamExpandBuffer::~RamExpandBuffer() {
  std::lock_guard<std::mutex> guard(lock_);
  freeAll();
}

ErrorCode RamExpandBuffer::allocate(std::uint64_t bytes, std::uint64_t channels, std::uint64_t sampleRate,
                                    std::uint64_t bytesPerSample) {
  std::lock_guard<std::mutex> guard(lock_);
  // Drops any earlier track's pages and positions before the new geometry is stored.
  freeAll();
  channels_ = channels;
  sampleRate_ = sampleRate;
  bytesPerSample_ = bytesPerSample;
  frameBytes_ = channels * bytesPerSample;
  bytesPerSecond_ = frameBytes_ * sampleRate;

  storeSize_ = bytes;
  // Rounds the store up to whole frames: 10 bytes with 4-byte frames becomes 12.
  if (frameBytes_ != 0 && storeSize_ % frameBytes_ != 0) storeSize_ += frameBytes_ - storeSize_ % frameBytes_;

  const std::uint64_t freeMemory = memoryProbe_ != nullptr ? memoryProbe_() : platform::availablePhysicalMemory();
  // The user's limit, or the memory free now: two causes, two codes.
  if (storeSize_ > ceiling_ || storeSize_ > freeMemory) {
    // The ceiling is tested first, so a size over both limits reports RamLimitExceeded.
    const bool overLimit = storeSize_ > ceiling_;
    freeAll();
    return overLimit ? ErrorCodes::RamLimitExceeded : ErrorCodes::RamAllocFailed;
  }

  // Rounds up to whole pages: 600,000 bytes needs 3 pages of 262,144.
  pageCount_ = storeSize_ / kPageSize + (storeSize_ % kPageSize != 0 ? 1 : 0);
  // The table starts all null and pages are committed only when written; it keeps at least one
  // entry even for an empty store, and nothrow lets a failure return a code.
  pages_.reset(new (std::nothrow) std::uint8_t*[pageCount_ == 0 ? 1 : pageCount_]());
  if (!pages_) {
    freeAll();
    return ErrorCodes::RamAllocFailed;
  }
  writePos_ = 0;
  readPos_ = 0;
  return 0;
}

// Caller holds lock_; a page is taken from the system on its first write and reused after.
std::uint8_t* RamExpandBuffer::commitPage(std::uint64_t index) {
  if (pages_[index] == nullptr) pages_[index] = static_cast<std::uint8_t*>(platform::allocatePages(kPageSize));
  return pages_[index];
}

bool RamExpandBuffer::write(const std::uint8_t* data, std::uint64_t n, bool& newSecond) {
  std::lock_guard<std::mutex> guard(lock_);
  newSecond = false;
  // A chunk that would pass storeSize_ is refused whole; nothing is written in part.
  if (!pages_ || writePos_ + n > storeSize_) return false;
  // The second the write position was in before this chunk, compared after it to set newSecond.
  const std::uint64_t oldSecond = bytesPerSecond_ != 0 ? writePos_ / bytesPerSecond_ : 0;
  std::uint64_t pos = writePos_;
  std::uint64_t done = 0;
  while (done < n) {
    const std::uint64_t index = pos / kPageSize;
    const std::uint64_t offset = pos % kPageSize;
    const std::uint64_t piece = std::min(n - done, kPageSize - offset);
    std::uint8_t* page = commitPage(index);
    // One failed page frees the whole store, so every later write fails until allocate runs again.
    if (page == nullptr) {
      freeAll();
      return false;
    }
    std::memcpy(page + offset, data + done, piece);
    done += piece;
    pos += piece;
  }
  // The write position moves only after the whole chunk is copied.
  writePos_ += n;
  // With 176,400 bytes a second, moving from 170,000 to 180,000 crosses into second 1 and sets
  // newSecond.
  newSecond = bytesPerSecond_ != 0 && writePos_ / bytesPerSecond_ != oldSecond;
  return true;
}

void RamExpandBuffer::setReadPosition(double fraction) {
  std::lock_guard<std::mutex> guard(lock_);
  if (fraction < 0.0) fraction = 0.0;
  // A fraction of the bytes written so far, rounded down to a frame: 1,000 written, 0.51 and
  // 4-byte frames give 510, then 508.
  std::uint64_t pos = static_cast<std::uint64_t>(static_cast<double>(writePos_) * fraction);
  if (frameBytes_ != 0) pos -= pos % frameBytes_;
  readPos_ = pos;
}

std::uint64_t RamExpandBuffer::remainingBytes() {
  std::lock_guard<std::mutex> guard(lock_);
  return readPos_ >= writePos_ ? 0 : writePos_ - readPos_;
}

std::uint64_t RamExpandBuffer::currentSecondsLocked() const {
  return bytesPerSecond_ == 0 ? 0 : readPos_ / bytesPerSecond_;
}

std::uint64_t RamExpandBuffer::currentSeconds() {
  std::lock_guard<std::mutex> guard(lock_);
  return currentSecondsLocked();
}

bool RamExpandBuffer::isAtEnd() {
  std::lock_guard<std::mutex> guard(lock_);
  return readPos_ >= writePos_;
}

void RamExpandBuffer::setCeiling(std::uint64_t bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  ceiling_ = bytes;
}

std::uint8_t* RamExpandBuffer::readAt(std::uint8_t* dest, std::uint64_t n) {
  // Caller holds lock(); copies at most what remains from readPos_ without moving it, so the
  // caller advances with advanceReadPosition.
  if (readPos_ >= writePos_ || !pages_) return nullptr;
  n = std::min(n, writePos_ - readPos_);
  std::uint64_t pos = readPos_;
  std::uint64_t done = 0;
  while (done < n) {
    const std::uint64_t offset = pos % kPageSize;
    const std::uint64_t piece = std::min(n - done, kPageSize - offset);
    const std::uint8_t* page = pages_[pos / kPageSize];
    // An uncommitted page in the written range makes the whole read fail with null.
    if (page == nullptr) return nullptr;
    std::memcpy(dest + done, page + offset, piece);
    done += piece;
    pos += piece;
  }
  return dest;
}

// Clamped so the read position never passes what was written.
void RamExpandBuffer::advanceReadPosition(std::uint64_t n) { readPos_ = std::min(readPos_ + n, writePos_); }

// Caller holds lock(); also clears the geometry, so the per-second values read 0 until the next
// allocate.
void RamExpandBuffer::freeAll() {
  if (pages_) {
    for (std::uint64_t i = 0; i < pageCount_; ++i) platform::releasePages(pages_[i], kPageSize);
    pages_.reset();
  }
  pageCount_ = storeSize_ = writePos_ = readPos_ = 0;
  sampleRate_ = bytesPerSample_ = channels_ = frameBytes_ = bytesPerSecond_ = 0;
}

std::uint64_t RamExpandBuffer::storeSize() {
  std::lock_guard<std::mutex> guard(lock_);
  return storeSize_;
}

std::uint64_t RamExpandBuffer::pageCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return pageCount_;
}

std::uint64_t RamExpandBuffer::committedPages() {
  std::lock_guard<std::mutex> guard(lock_);
  std::uint64_t n = 0;
  // Counts only pages already taken from the system, not the table's size.
  for (std::uint64_t i = 0; pages_ && i < pageCount_; ++i) n += pages_[i] != nullptr ? 1 : 0;
  return n;
}

std::uint64_t RamExpandBuffer::writePosition() {
  std::lock_guard<std::mutex> guard(lock_);
  return writePos_;
}

std::uint64_t RamExpandBuffer::readPosition() {
  std::lock_guard<std::mutex> guard(lock_);
  return readPos_;
}

std::uint64_t RamExpandBuffer::ceiling() {
  std::lock_guard<std::mutex> guard(lock_);
  return ceiling_;
}
