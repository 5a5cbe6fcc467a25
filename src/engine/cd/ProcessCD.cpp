// SPDX-License-Identifier: GPL-3.0-or-later
// Playback side of ProcessCD: the reading thread's bodies and the device fills.
#include "engine/cd/ProcessCD.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <thread>

#include "platform/cdrom/CdAddress.h"
#include "samples/PcmSpread.h"

namespace {
// Source frames are CD audio, two 16-bit channels in 4 bytes, and every byte count below is
// divided by this.
constexpr int kFrameBytes = 4;  // 16-bit stereo
constexpr int kSourceChannels = 2;
constexpr int kSourceBytes = 2;
// Fills copy through a small stack area, so the device thread allocates nothing.
constexpr int kChunkFrames = 1024;

void pause10ms() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// Only these container widths are filled, and any other width is refused as not a PCM device.
bool isPcmWidth(int bits) { return bits == 16 || bits == 24 || bits == 32; }

// Any fraction is brought into 0..1, and values below zero give 0.
double clampFraction(double fraction) {
  if (!(fraction >= 0.0)) return 0.0;  // NaN too
  return std::min(fraction, 1.0);
}

// Frames that fit the planes, whatever the caller claims.
int usableFrames(int frames, int bytesPerPlane, int bytesOut) {
  // With 4-byte samples and 8192 bytes per plane, a claimed 4096 frames becomes 2048. A negative
  // plane size means no limit is known, and the claim stands.
  if (frames <= 0) return 0;
  return bytesPerPlane >= 0 ? std::min(frames, bytesPerPlane / bytesOut) : frames;
}
}  // namespace

// The block buffer owns its storage from construction, so the reader can write before any other
// setup.
ProcessCD::ProcessCD() {
  buffer_.setStorage(std::make_unique<std::uint8_t[]>(kBlockBufferBytes), kBlockBufferBytes);
  buffer_.reset();
}

ProcessCD::~ProcessCD() {
  // The reader uses the buffers below: it goes first.
  if (thread_) thread_->stop();
  {
    // The RAM store is freed under its own lock, so a fill on the device thread never reads it
    // mid-release.
    std::lock_guard<std::mutex> guard(ramStore_.lock());
    ramStore_.freeAll();
  }
  buffer_.release();
  thread_.reset();
  drive_.reset();
}

void ProcessCD::setCallback(EventCallback callback, void* user) {
  callback_ = callback;
  user_ = user;
}

// Only the track choice and start point are reset; the drive, table of contents and buffers stay
// as they are.
bool ProcessCD::initialize() {
  selectedTrack_ = 0;
  startFraction_.store(0.0);
  return true;
}

void ProcessCD::cleanUsedRAM() {
  std::lock_guard<std::mutex> guard(ramStore_.lock());
  ramStore_.freeAll();
}

void ProcessCD::sendEvent(std::uint64_t value, State state, unsigned code) {
  // Events go only to the last callback set, and without one they are dropped.
  if (callback_ != nullptr) callback_(value, state, user_, code, nullptr);
}

void ProcessCD::sendError(ErrorCode code) { sendEvent(0, Error, makeErrorCode(ErrorSource::CdSource, code)); }

void ProcessCD::reportPosition(std::uint64_t seconds) {
  if (callback_ == nullptr) return;
  // Only a change of whole seconds is reported, so frequent fills send at most one PlayTime per
  // second.
  if (seconds != lastSeconds_.load()) {
    lastSeconds_.store(seconds);
    sendEvent(seconds, PlayTime);
  }
}

int ProcessCD::deliverIntroSilence(unsigned char** planes, int channels, int frames, int bytesOut, bool& allSilent) {
  allSilent = false;
  std::uint64_t left = introSilence_.load();
  std::uint64_t take = 0;
  // A seek applied meanwhile sets a fresh count; never overwrite it with ours.
  do {
    // When a seek stores a new count between the load and the exchange, compare_exchange_weak
    // reloads left and the loop retries. With 8820 frames pending and 4096-frame blocks, the fills
    // take 4096, 4096 and then 628, and the third block carries on with data from frame 628.
    if (left == 0) return 0;
    take = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(frames));
  } while (!introSilence_.compare_exchange_weak(left, left - take));
  samples::fillSilence(planes, kSourceChannels, channels, 0, static_cast<int>(take), bytesOut);
  allSilent = take == static_cast<std::uint64_t>(frames);
  return static_cast<int>(take);
}

bool ProcessCD::createBufferData(unsigned char** planes, int bytesPerPlane, int channels, int frames, int bits,
                                 bool pcm) {
  // A DSD device or any other width cannot take the CD's PCM, so the error is reported and false
  // returned.
  if (!isPcmWidth(bits) || !pcm) {
    sendError(CdErrors::NotPcmDevice);
    return false;
  }
  const int bytesOut = bits / 8;
  frames = usableFrames(frames, bytesPerPlane, bytesOut);
  // Having nothing to fill is not a failure, and the device keeps going.
  if (planes == nullptr || channels <= 0 || frames == 0) return true;
  // While paused, the planes get silence and the buffer is left untouched, so playback resumes
  // where it stopped.
  if (paused_.load()) {
    samples::fillSilence(planes, kSourceChannels, channels, 0, frames, bytesOut);
    return true;
  }
  {
    std::lock_guard<std::mutex> guard(seekLock_);
    if (seekPending_) {
      // The reader has not moved yet: silence rather than waiting for it.
      samples::fillSilence(planes, kSourceChannels, channels, 0, frames, bytesOut);
      return true;
    }
  }
  bool allSilent = false;
  const int blanks = deliverIntroSilence(planes, channels, frames, bytesOut, allSilent);
  if (allSilent) return true;

  // TrackFinished goes out once per drain, and endReported_ rearms on the next block with data.
  // The start point is reset so that the next play starts at the top.
  if (buffer_.isDrained()) {
    if (!endReported_) sendEvent(0, TrackFinished);
    endReported_ = true;
    startFraction_.store(0.0);
    return true;
  }
  endReported_ = false;
  std::uint64_t taken = 0;
  int at = blanks;
  // The whole block, waiting in the buffer's short steps while the reader is
  // behind: a block handed over half empty would be a dropout mid-track.
  while (at < frames && buffer_.waitForData() == 0) {
    // The buffer's lock is held across the inner loop while chunks are taken. The inner loop stops
    // on an empty read, and the outer one then waits again.
    std::lock_guard<PriorityMutex> guard(buffer_.lock());
    std::uint8_t chunk[kChunkFrames * kFrameBytes];
    while (at < frames) {
      const int want = std::min(kChunkFrames, frames - at);
      const std::uint32_t got = buffer_.read(chunk, static_cast<std::uint32_t>(want * kFrameBytes));
      const int gotFrames = static_cast<int>(got / kFrameBytes);
      if (gotFrames == 0) break;
      samples::spreadFrames(chunk, gotFrames, kSourceChannels, kSourceBytes, planes, channels, at, bytesOut);
      at += gotFrames;
      taken += got;
    }
  }
  // Bytes played since the last start or seek, plus the byte offset reading began at, give the
  // track time: 2,352,000 + 176,400 bytes is 14 s.
  const std::uint64_t played = playedBytes_.fetch_add(taken) + taken;
  reportPosition((played + playedBase_.load()) / kBytesPerSecond);
  return true;
}

void ProcessCD::moveRamReadPosition(double trackFraction) {
  // The store begins at the start point, not at the track's first sector.
  const double target = trackFraction * static_cast<double>(trackSize_);
  const double base = static_cast<double>(playedBase_.load());
  const double loaded = static_cast<double>(ramStore_.writePosition());
  const double relative = std::max(0.0, target - base);
  // A target before the start point clamps to the store's start and one beyond it to its end; an
  // empty store gives 0.
  ramStore_.setReadPosition(loaded > 0.0 ? std::min(1.0, relative / loaded) : 0.0);
}

bool ProcessCD::createBufferDataUseRAM(unsigned char** planes, int bytesPerPlane, int channels, int frames, int bits,
                                       bool pcm) {
  if (!isPcmWidth(bits) || !pcm) {
    sendError(CdErrors::NotPcmDevice);
    return false;
  }
  const int bytesOut = bits / 8;
  frames = usableFrames(frames, bytesPerPlane, bytesOut);
  if (planes == nullptr || channels <= 0 || frames == 0) return true;
  if (paused_.load()) {
    samples::fillSilence(planes, kSourceChannels, channels, 0, frames, bytesOut);
    return true;
  }
  {
    // In RAM mode the fill applies the seek itself, so there is no reader to wait for and the jump
    // is immediate.
    std::lock_guard<std::mutex> guard(seekLock_);
    if (seekPending_) {
      moveRamReadPosition(seekFraction_);
      seekPending_ = false;
    }
  }
  bool allSilent = false;
  const int blanks = deliverIntroSilence(planes, channels, frames, bytesOut, allSilent);
  if (allSilent) return true;

  bool copied = false;
  {
    std::lock_guard<std::mutex> guard(ramStore_.lock());
    // Only whole frames still in the store are taken, and the copy ends early at the store's end.
    const std::uint64_t available = ramStore_.remainingBytesLocked() / kFrameBytes;
    int at = blanks;
    const int end = at + static_cast<int>(std::min<std::uint64_t>(frames - blanks, available));
    std::uint8_t chunk[kChunkFrames * kFrameBytes];
    while (at < end) {
      const int n = std::min(kChunkFrames, end - at);
      // The read position advances only after the chunk has been spread, so a failed read consumes
      // nothing.
      if (ramStore_.readAt(chunk, static_cast<std::uint64_t>(n) * kFrameBytes) == nullptr) break;
      samples::spreadFrames(chunk, n, kSourceChannels, kSourceBytes, planes, channels, at, bytesOut);
      ramStore_.advanceReadPosition(static_cast<std::uint64_t>(n) * kFrameBytes);
      at += n;
      copied = true;
    }
  }
  // No frame copied means the store is exhausted, so TrackFinished is sent on this and every later
  // fill and the start point returns to 0.
  if (!copied) {
    sendEvent(0, TrackFinished);
    startFraction_.store(0.0);
    return true;
  }
  // The read position counts from the start point, so the base is added back to give the track
  // time.
  const std::uint64_t position = ramStore_.readPosition();
  reportPosition((playedBase_.load() + position) / kBytesPerSecond);
  return true;
}

bool ProcessCD::stopRequested() { return thread_ && thread_->isStopRequested(); }

// Reader body in direct mode: it reads sectors into the block buffer until the track ends or the
// thread stops. At the track end it idles on hold, so a later seek can restart it.
bool ProcessCD::readStream() {
  playedBytes_.store(0);
  // An allocation failure is reported rather than thrown, so the reader ends through the normal
  // path.
  std::unique_ptr<std::uint8_t[]> readBuffer(new (std::nothrow) std::uint8_t[kReadBytes]);
  if (!readBuffer) {
    sendError(CdErrors::ReadBufferFailed);
    buffer_.markEnd();  // a fill waiting for data must not wait for ever
    return false;
  }
  int start = 0;
  int end = 0;
  int offset = 0;
  if (!computeStart(static_cast<unsigned>(selectedTrack_), startFraction_.load(), &start, &end, &offset)) {
    sendError(CdErrors::StartNotComputable);
    buffer_.markEnd();
    return false;
  }
  paused_.store(false);
  readOffset_ = offset;
  // The position base is the start offset in bytes, so reported time counts from the track's
  // start, not from where reading began.
  playedBase_.store(static_cast<std::uint64_t>(offset) * cdrom::kSectorBytes);
  // Reads are capped at the disc's lead-out. A negative lead-out counts as 0, which makes every
  // read size 0 and ends the loop.
  const std::uint64_t discLimit = static_cast<std::uint64_t>(std::max(0, toc_.discLeadOut())) * cdrom::kSectorBytes;
  std::uint64_t position = static_cast<std::uint64_t>(start + offset) * cdrom::kSectorBytes;
  buffer_.reset();

  for (;;) {
    // 2 is a stop request, and 1 is a hold that has already slept 10 ms.
    const int hold = waitHold();
    if (hold == 2) break;
    if (hold == 1) continue;
    // A seek taken here moves the disc position; applyPendingSeek has already moved readOffset_
    // and the position base.
    if (applyPendingSeek(&start, &end, &offset)) {
      position = static_cast<std::uint64_t>(start + offset) * cdrom::kSectorBytes;
    }
    const auto size = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(kReadBytes, position < discLimit ? discLimit - position : 0));
    // At the track's end the buffer is marked ended, so fills stop waiting, and the reader holds
    // until a seek wakes it.
    if (trackStart_ + readOffset_ >= trackEnd_) {
      buffer_.markEnd();
      // A seek that came in meanwhile must find the reader awake.
      std::lock_guard<std::mutex> guard(seekLock_);
      if (!seekPending_) setHold(true);
      continue;
    }
    // readSectors advances readOffset_ itself, and a run of unreadable sectors that ends the track
    // also returns 0 here.
    const std::uint32_t got = readSectors(readBuffer.get(), size);
    if (got == 0) break;  // stopped, or the disc cannot be read here (reported)
    // An aborted wait for room ends the loop without writing the block just read.
    if (buffer_.waitForSpace(got) == CommonBuffer::kAborted) break;
    buffer_.write(readBuffer.get(), got);
    position += got;
  }
  buffer_.markEnd();
  return true;
}

// Reader body in Expand-to-RAM mode: it loads the rest of the track from the start point into the
// store, reporting progress as it goes. The thread is then marked finished.
bool ProcessCD::readToRAM() {
  // Resuming from a pause needs no new load, so the thread is marked finished at once and the
  // pause is cleared.
  if (paused_.load()) {
    if (thread_) thread_->setFinished(true);
    paused_.store(false);
    return true;
  }
  int start = 0;
  int end = 0;
  if (!getTrackRange(static_cast<unsigned>(selectedTrack_), &start, &end)) {
    sendError(CdErrors::StartNotComputable);
    sendEvent(0, RamLoadStopped);
    return false;
  }
  const int sectors = end - start;
  // A 20,000-sector track from fraction 0.25 starts 5000 sectors in, which is a base of 11,760,000
  // bytes or 66 s.
  const int offset = static_cast<int>(sectors * clampFraction(startFraction_.load()));
  readOffset_ = offset;
  const std::uint64_t base = static_cast<std::uint64_t>(offset) * cdrom::kSectorBytes;
  playedBase_.store(base);
  const std::uint64_t remaining = trackSize_ > base ? trackSize_ - base : 0;

  // The store is sized for the whole track, not only the part after the start point.
  const ErrorCode reserved = ramStore_.allocate(static_cast<std::uint64_t>(sectors) * cdrom::kSectorBytes,
                                                kSourceChannels, 44'100, kSourceBytes);
  if (reserved != 0) {
    sendError(reserved);
    sendEvent(0, RamLoadStopped);
    return false;
  }
  std::unique_ptr<std::uint8_t[]> readBuffer(new (std::nothrow) std::uint8_t[kReadBytes]);
  if (!readBuffer) {
    memoryError_.store(1);
    sendError(CdErrors::ReadBufferFailed);
    sendEvent(0, RamLoadStopped);
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(progressLock_);
    progress_ = 0;
  }
  std::uint64_t loaded = 0;
  // A stop request, an empty read or a failed store write ends the loop. The store keeps what was
  // loaded, and RamLoadStopped follows.
  while (loaded < remaining) {
    if (stopRequested()) break;
    const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(kReadBytes, remaining - loaded));
    const std::uint32_t got = readSectors(readBuffer.get(), want);
    if (got == 0) break;  // stopped, or the disc cannot be read here (reported)
    bool newSecond = false;
    if (!ramStore_.write(readBuffer.get(), got, newSecond)) {
      sendError(CdErrors::RamWriteFailed);
      break;
    }
    loaded += got;
    // Progress is sent only when the store reports a new second of audio. It is sent as a
    // percentage of the remaining part and as a track time in seconds.
    if (newSecond) {
      {
        std::lock_guard<std::mutex> guard(progressLock_);
        progress_ = static_cast<int>(loaded * 100 / remaining);
      }
      sendEvent((base + loaded) / kBytesPerSecond, RamLoadProgress);
    }
  }
  // An empty remainder, starting at the very end, completes at once with 100 percent and no
  // division by zero.
  if (loaded >= remaining) {
    {
      std::lock_guard<std::mutex> guard(progressLock_);
      progress_ = 100;
    }
    sendEvent((base + loaded) / kBytesPerSecond, RamLoadCompleted);
  } else {
    sendEvent(0, RamLoadStopped);
  }
  if (thread_) thread_->setFinished(true);
  return true;
}

// Records the seek for whichever side takes it up: the reader in direct mode, or the next fill in
// RAM mode.
void ProcessCD::seek(std::uint64_t seconds) {
  // A track of no length gives fraction 0.
  const double total = getTrackSeconds(selectedTrack_);
  // Past the end means the end: the track then finishes instead of staying silent.
  const double fraction = total > 0.0 ? clampFraction(static_cast<double>(seconds) / total) : 0.0;
  {
    std::lock_guard<std::mutex> guard(seekLock_);
    seekPending_ = true;
    seekFraction_ = fraction;
  }
  // In direct mode the old blocks are dropped and a held reader is woken, so it reads from the new
  // place.
  if (!expandToRAM_.load()) {
    buffer_.reset();
    setHold(false);
  }
}

bool ProcessCD::computeStart(unsigned track, double fraction, int* startLba, int* endLba, int* offsetSectors) {
  if (startLba == nullptr || endLba == nullptr || offsetSectors == nullptr) return false;
  // NaN and values outside 0..1 are refused.
  if (!(fraction >= 0.0 && fraction <= 1.0)) return false;
  // The offset is the fraction of the range, cut to whole sectors: 0.25 of 1000 sectors is 250.
  if (!getTrackRange(track, startLba, endLba)) return false;
  *offsetSectors = static_cast<int>((*endLba - *startLba) * fraction);
  buffer_.reset();
  return true;
}

bool ProcessCD::applyPendingSeek(int* startLba, int* endLba, int* offsetSectors) {
  std::lock_guard<std::mutex> guard(seekLock_);
  if (!seekPending_) return false;
  // A failed computation leaves the seek pending, so the reader's next pass tries it again.
  if (!computeStart(static_cast<unsigned>(selectedTrack_), seekFraction_, startLba, endLba, offsetSectors)) {
    return false;
  }
  // Offset, base and played count move together, so the reported position jumps straight to the
  // new time.
  readOffset_ = *offsetSectors;
  playedBase_.store(static_cast<std::uint64_t>(*offsetSectors) * cdrom::kSectorBytes);
  // This also stores the fraction as the start point for a later restart.
  setStartPos(seekFraction_);
  playedBytes_.store(0);
  // The 200 ms of silence is consumed by the fills before any data from the new place.
  introSilence_.store(kSeekSilenceFrames);
  seekPending_ = false;
  return true;
}

bool ProcessCD::isSeekPending() {
  std::lock_guard<std::mutex> guard(seekLock_);
  return seekPending_;
}

// A stop wins over a hold, so a held reader still ends promptly.
int ProcessCD::waitHold() {
  bool held = false;
  {
    std::lock_guard<std::mutex> guard(holdLock_);
    held = hold_;
  }
  if (stopRequested()) return 2;
  if (!held) return 0;
  pause10ms();
  return 1;
}

void ProcessCD::setHold(bool hold) {
  std::lock_guard<std::mutex> guard(holdLock_);
  hold_ = hold;
}

// Reads the flag and clears it, so each memory error is seen once.
int ProcessCD::takeMemoryError() { return memoryError_.exchange(0); }

void ProcessCD::setRAMMaxSize(std::uint64_t bytes) {
  ramMaxSize_ = bytes;
  ramStore_.setCeiling(bytes);
}

void ProcessCD::setExpandToRAM(bool on) { expandToRAM_.store(on); }

bool ProcessCD::getExpandToRAM() { return expandToRAM_.load(); }

int ProcessCD::getProgressLoading() {
  std::lock_guard<std::mutex> guard(progressLock_);
  return progress_;
}

std::uint64_t ProcessCD::getCurrentSeconds() { return lastSeconds_.load(); }

void ProcessCD::setStartPos(double fraction) {
  fraction = clampFraction(fraction);
  if (expandToRAM_.load()) moveRamReadPosition(fraction);
  startFraction_.store(fraction);
}

// Only the flag changes; the fills check it on every block.
void ProcessCD::setPause(bool paused) { paused_.exchange(paused); }

// While paused the buffered blocks are kept, so resuming continues from them.
void ProcessCD::resetBuffer() {
  if (!paused_.load()) buffer_.reset();
}

void ProcessCD::runThread() {
  // Without a thread, meaning no drive has been opened or used yet, nothing starts.
  if (!thread_) return;
  thread_->setOwner(this);
  // Stopping the thread must release a reader waiting for room in the buffer.
  thread_->setListener(&buffer_);
  thread_->start();
}

void ProcessCD::stopThread() {
  if (thread_) thread_->stop();
}

ThreadReadCD* ProcessCD::getThread() { return thread_.get(); }

// This many frames of silence are delivered by the fills before any data, and a seek later
// replaces the count with kSeekSilenceFrames.
void ProcessCD::setIntroBlankSize(std::uint64_t frames) { introSilence_.store(frames); }
