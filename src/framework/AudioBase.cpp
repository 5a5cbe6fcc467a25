// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/AudioBase.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "contract/PluginType.h"
#include "contract/TestHooks.h"
#include "framework/PluginMemObjContainer.h"
#include "framework/StringConverter.h"
#include "samples/PcmSpread.h"

namespace {
bool isPcmDepth(int bits) { return bits == 16 || bits == 24 || bits == 32; }
// 8-bit sources are widened like the others; no device takes 8-bit samples.
bool isSourceDepth(int bits) { return bits == 8 || isPcmDepth(bits); }
}  // namespace

AudioBase::AudioBase() : textConverter(&StringConverter::shared()) {
  ramStore.setCeiling(RamExpandBuffer::kDefaultCeiling);
}

AudioBase::~AudioBase() {
  callback = nullptr;
  callbackUser = nullptr;
  // Plug-ins stop the thread in their own destructor; this is the last guard.
  thread.reset();
  {
    std::lock_guard<std::mutex> guard(ramStore.lock());
    ramStore.freeAll();
  }
  file.close();
}

void AudioBase::setIdentity(std::uint8_t source, int type, const char* name, const char* extensions) {
  errorSource = source;
  pluginType = type;
  versionInfo = {};
  std::strncpy(versionInfo.name, name, sizeof versionInfo.name - 1);
  std::strncpy(versionInfo.extensions, extensions, sizeof versionInfo.extensions - 1);
  versionInfo.version[0] = 1;
}

bool AudioBase::extensionIs(const char* extension, const char* wanted) {
  if (extension == nullptr || wanted == nullptr) return false;
  std::size_t i = 0;
  for (; extension[i] != '\0' && wanted[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(extension[i])) != static_cast<unsigned char>(wanted[i])) return false;
  }
  return extension[i] == '\0' && wanted[i] == '\0';
}

bool AudioBase::openForParsing(const char* path, platform::File& parsed, std::uint64_t& size) {
  size = 0;
  if (path == nullptr || !parsed.open(path)) {
    reportError(ErrorCodes::FileOpenFailed);
    return false;
  }
  size = parsed.size();
  if (size == 0) {
    reportError(ErrorCodes::SeekFailed);
    return false;
  }
  return true;
}

void AudioBase::setCallback(EventCallback fn, void* user) {
  callback = fn;
  callbackUser = user;
}

bool AudioBase::initialize() {
  const int bits = info.bitsPerSample;
  const bool dsd = pluginType == 6 || pluginType == 7;
  if (!isSourceDepth(bits) && !(bits == 1 && dsd)) {
    reportError(ErrorCodes::UnsupportedFormat);
    return false;
  }
  thread = std::make_unique<ThreadAudio>();
  loadProgress.init();
  // Room for the longest period a device asks for, taken here so that the
  // fills never allocate: up to 4 bytes per sample of every channel.
  constexpr std::size_t kLongestPeriodFrames = 16384;
  if (scratch(kLongestPeriodFrames * 4 * std::max<std::size_t>(info.channels, 1)) == nullptr) {
    reportError(ErrorCodes::OutOfMemory);
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(seekLock);
    seekRequested = false;
    seekFraction = 0.0;
  }
  setReadingSuspended(false);
  {
    std::lock_guard<PriorityMutex> guard(playedLock);
    playedBytes = 0;
  }
  return true;
}

void AudioBase::cleanUsedRAM() {
  std::lock_guard<std::mutex> guard(ramStore.lock());
  ramStore.freeAll();
}

bool AudioBase::openFile(const char* path) {
  file.close();
  if (path == nullptr || !file.open(path)) {
    reportError(ErrorCodes::FileOpenFailed);
    return false;
  }
  fileSize = file.size();
  file.seek(0);
  filePath = path;
  return true;
}

void AudioBase::setAudioInfo(const audioInfo_t& newInfo, const audioTagInfo_t& newTags, std::uint64_t offset,
                             std::uint64_t size) {
  info = newInfo;
  fullInfo_ = newInfo;
  tags = newTags;
  dataOffset = offset;
  dataSize = size;
  fullDataSize_ = size;
  applyFrameRange();
}

bool AudioBase::setFrameRange(std::uint64_t first, std::uint64_t end) {
  const std::uint64_t frameBytes = fullInfo_.blockAlign;
  if (frameBytes == 0 || end <= first) return false;
  if (framePositions()) {
    if (end > fullDataSize_ / frameBytes) return false;
  } else {
    // DSD delivery has no gate; a length the header states bounds the range.
    if (PluginType::isDsd(pluginType) || (fullInfo_.sampleCount != 0 && end > fullInfo_.sampleCount)) return false;
    gated_ = true;
  }
  hasRange_ = true;
  rangeFirst_ = first;
  rangeEnd_ = end;
  gateTarget_.store(first);
  applyFrameRange();
  return true;
}

void AudioBase::applyFrameRange() {
  if (!hasRange_) return;
  info = fullInfo_;
  info.sampleCount = static_cast<std::uint32_t>(rangeEnd_ - rangeFirst_);
  if (info.sampleRate != 0) {
    info.duration = static_cast<double>(rangeEnd_ - rangeFirst_) / static_cast<double>(info.sampleRate);
  }
  // A gated plug-in keeps its own data positions.
  if (gated_) return;
  const std::uint64_t frameBytes = fullInfo_.blockAlign;
  rangeStartBytes = rangeFirst_ * frameBytes;
  dataSize = std::min(rangeEnd_ * frameBytes, fullDataSize_);
}

void AudioBase::gate(std::size_t bytes, std::size_t& from, std::size_t& count) {
  from = 0;
  count = bytes;
  if (!gated_) return;
  const std::size_t frameBytes = static_cast<std::size_t>(info.bitsPerSample / 8) * info.channels;
  if (frameBytes == 0) return;
  const std::uint64_t start = gateAt_;
  const std::uint64_t end = start + bytes / frameBytes;
  gateAt_ = end;
  const std::uint64_t lo = std::max(start, gateFrom_);
  const std::uint64_t hi = std::min(end, rangeEnd_);
  count = hi > lo ? static_cast<std::size_t>((hi - lo) * frameBytes) : 0;
  from = count != 0 ? static_cast<std::size_t>((lo - start) * frameBytes) : 0;
  if (count != 0 && gateFresh_) {
    gateFresh_ = false;
    startOffsetBytes.store((lo - rangeFirst_) * frameBytes);
  }
}

bool AudioBase::putDecoded(const std::uint8_t* data, std::uint32_t bytes) {
  std::size_t from = 0;
  std::size_t count = 0;
  gate(bytes, from, count);
  if (count == 0) return true;
  if (ring->waitForSpace(static_cast<std::uint32_t>(count)) == 1) return false;
  ring->write(data + from, static_cast<std::uint32_t>(count));
  return true;
}

bool AudioBase::takeSeek(std::uint64_t& newPosition, std::uint64_t alignment) {
  if (!seekProcessing(newPosition, alignment)) return false;
  // A gated plug-in was sent back to its first frame; the gate passes from the target.
  if (gated_) {
    gateAt_ = 0;
    gateFrom_ = gateTarget_.load();
    gateFresh_ = true;
  }
  return true;
}

std::uint64_t AudioBase::bytesLeftInRange() {
  std::lock_guard<PriorityMutex> guard(playedLock);
  const std::uint64_t at = startOffsetBytes.load() + playedBytes;
  return dataSize > at ? dataSize - at : 0;
}

bool AudioBase::prePlaying() { return true; }

int AudioBase::createBufferData(unsigned char** channelBuffers, int, int outChannels, int frameOffset, int frameCount,
                                int outBits, bool pcmOutput) {
  const int bits = info.bitsPerSample;
  if (!isSourceDepth(bits) || !isPcmDepth(outBits) || !pcmOutput) {
    reportError(ErrorCodes::UnsupportedFormat);
    return -1;
  }
  if (frameCount <= 0) return 0;
  if (isPaused()) {
    fillSilence(channelBuffers, outChannels, frameOffset, frameCount, outBits);
    return frameCount;
  }
  // Silence until the read thread has carried out the seek (it clears the
  // flag after resetting the queue), without waiting for its file work.
  if (seekRequested.load()) {
    fillSilence(channelBuffers, outChannels, frameOffset, frameCount, outBits);
    return frameCount;
  }
  bool allSilent = false;
  const int blanks = deliverIntroBlank(channelBuffers, outChannels, frameOffset, frameCount, outBits, allSilent);
  if (allSilent) return frameCount;

  if (ring == nullptr) return 0;
  if (ring->isDrained()) return finishTrack();
  endReported = false;
  const int waited = ring->waitForData();
  // Nothing came within the wait: the caller plays silence for the rest and
  // asks again from here next period.
  if (waited == CommonBuffer::kAborted || waited == CommonBuffer::kTimedOut) return blanks;
  // The end can be marked between the drained test and the wait.
  if (waited == CommonBuffer::kEnded) return finishTrack();

  const int bytesIn = bits / 8;
  const std::size_t frameBytes = static_cast<std::size_t>(bytesIn) * info.channels;
  if (frameBytes == 0) return 0;
  std::size_t wanted = static_cast<std::size_t>(frameCount - blanks) * frameBytes;
  if (hasRange_ && !gated_) {
    // Decoders hand over whole decoded blocks; the range ends inside one.
    const std::uint64_t left = bytesLeftInRange() / frameBytes * frameBytes;
    if (left == 0) return blanks > 0 ? blanks : finishTrack();
    wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, left));
  }
  std::uint8_t* buffer = scratch(wanted);
  if (buffer == nullptr) {
    reportError(ErrorCodes::OutOfMemory);
    return 0;
  }
  std::uint32_t got = 0;
  {
    std::lock_guard<PriorityMutex> guard(ring->lock());
    // Whole frames only while more may come; a partial frame left at the end
    // of the track is consumed and dropped.
    const std::uint32_t present = ring->usedLocked();
    const std::uint32_t whole = present - static_cast<std::uint32_t>(present % frameBytes);
    const std::uint32_t take = whole > 0 ? whole : (ring->endedLocked() ? present : 0);
    got = ring->read(buffer, std::min(static_cast<std::uint32_t>(wanted), take));
  }
  const int frames = static_cast<int>(got / frameBytes);
  samples::spreadFrames(buffer, frames, info.channels, bytesIn, channelBuffers, outChannels, frameOffset + blanks,
                        outBits / 8);

  reportPlayed(got, static_cast<std::uint64_t>(info.sampleRate) * frameBytes);
  return blanks + frames;
}

int AudioBase::finishTrack() {
  if (!endReported) {
    sendEvent(0, TrackFinished);
    endReported = true;
  }
  return -1;
}

int AudioBase::deliverIntroBlank(unsigned char** channelBuffers, int outChannels, int frameOffset, int frameCount,
                                 int outBits, bool& allSilent) {
  allSilent = false;
  const std::int64_t pending = introBlank.load();
  if (pending <= 0) return 0;
  if (pending >= frameCount) {
    fillSilence(channelBuffers, outChannels, frameOffset, frameCount, outBits);
    introBlank.store(pending - frameCount);
    allSilent = true;
    return frameCount;
  }
  fillSilence(channelBuffers, outChannels, frameOffset, static_cast<int>(pending), outBits);
  introBlank.store(0);
  return static_cast<int>(pending);
}

std::uint8_t* AudioBase::scratch(std::size_t bytes) {
  if (scratch_.size() < bytes) {
    try {
      scratch_.resize(bytes);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  return scratch_.data();
}

void AudioBase::reportPosition(std::uint64_t seconds) {
  if (callback == nullptr) return;
  if (lastSecondsValid && seconds == lastSeconds.load()) return;
  lastSeconds.store(seconds);
  lastSecondsValid = true;
  sendEvent(seconds, PlayTime);
}

void AudioBase::reportPlayed(std::uint64_t bytes, std::uint64_t bytesPerSecond) {
  std::uint64_t played = 0;
  {
    std::lock_guard<PriorityMutex> guard(playedLock);
    playedBytes += bytes;
    played = playedBytes;
  }
  const std::uint64_t at = played + startOffsetBytes.load();
  if (bytesPerSecond != 0) reportPosition((at > rangeStartBytes ? at - rangeStartBytes : 0) / bytesPerSecond);
}

ErrorCode AudioBase::getErrorCode() { return 0; }

void AudioBase::setRAMMaxSize(std::uint64_t bytes) {
  ramMaxSize = bytes;
  ramStore.setCeiling(bytes);
}

void AudioBase::setExpandToRAM(bool on) { expandToRAM.store(on); }

bool AudioBase::getExpandToRAM() { return expandToRAM.load(); }

int AudioBase::getProgressLoading() { return static_cast<int>(loadProgress.getPregress()); }

void AudioBase::setStartPos(double fraction) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  if (expandToRAM.load()) ramStore.setReadPosition(fraction);
  if (gated_) {
    // The plug-in starts at its first frame; the gate passes from the start position on.
    gateTarget_.store(rangeFirst_ +
                      static_cast<std::uint64_t>(static_cast<double>(rangeEnd_ - rangeFirst_) * fraction));
    fraction = 0.0;
  }
  startFraction.store(fraction);
}

void AudioBase::seek(std::uint64_t seconds) {
  {
    // The request and the emptied queue go together: the read thread writes
    // and marks the end under the same lock, so nothing read for the old
    // place lands in the queue after this.
    std::lock_guard<std::mutex> guard(seekLock);
    seekRequested = true;
    seekFraction = info.duration != 0.0 ? static_cast<double>(seconds) / info.duration : 0.0;
    if (ring != nullptr) ring->reset();
    if (gated_ && !expandToRAM.load()) {
      const double at = std::min(seekFraction, 1.0) * static_cast<double>(rangeEnd_ - rangeFirst_);
      gateTarget_.store(rangeFirst_ + static_cast<std::uint64_t>(at));
      seekFraction = 0.0;
    }
  }
  // From RAM too: the store feeds the queue the way the file does.
  setReadingSuspended(false);
  std::lock_guard<PriorityMutex> guard(playedLock);
  playedBytes = 0;
}

void AudioBase::setPause(bool on) {
  std::lock_guard<PriorityMutex> guard(pauseLock);
  paused = on;
}

bool AudioBase::isPaused() {
  std::lock_guard<PriorityMutex> guard(pauseLock);
  return paused;
}

void AudioBase::runThread() {
  {
    std::lock_guard<std::mutex> guard(stopLock);
    stopRequested = false;
  }
  if (!thread) return;
  thread->setOwner(this);
  thread->start();
}

void AudioBase::stopThread() {
  {
    std::lock_guard<std::mutex> guard(stopLock);
    stopRequested = true;
  }
  stopSignal.notify_all();
  if (thread) thread->stop();
}

IThread* AudioBase::getThread() { return thread.get(); }

void AudioBase::getAudioInfo(audioInfo_t& out) const { out = info; }

void AudioBase::getAudioTagInfo(audioTagInfo_t& out) const { out = tags; }

void AudioBase::getFilePath(std::string& out) const { out = filePath; }

std::uint64_t AudioBase::getCurrentSeconds() const { return lastSeconds.load(); }

void AudioBase::getVersionInfo(_tagPluginVersionInfo& out) { out = versionInfo; }

void AudioBase::setIntroBlankSize(std::int64_t frames) { introBlank.store(frames); }

int AudioBase::getPluginType() { return pluginType; }

bool AudioBase::setMemoryObject(PluginMemObjContainer* container) {
  memoryObject = container;
  if (container == nullptr) {
    ring = nullptr;
    workBuffer = nullptr;
    rawBuffer = nullptr;
    return false;
  }
  std::lock_guard<std::mutex> guard(container->lock);
  container->inUse = true;
  ring = &container->buffer;
  workBuffer = container->workBuffer.get();
  rawBuffer = container->rawBuffer.get();
  ring->reset();
  return true;
}

bool AudioBase::seekProcessing(std::uint64_t& newPosition, std::uint64_t alignment) {
  std::lock_guard<std::mutex> guard(seekLock);
  newPosition = 0;
  if (!seekRequested) return false;
  const std::uint64_t target = dataPositionFor(seekFraction, alignment);
  if (!file.isOpen() || !file.seek(dataOffset + target)) {
    reportError(ErrorCodes::SeekFailed);
    return false;
  }
  if (ring != nullptr) ring->reset();
  newPosition = target;
  seekRequested = false;
  return true;
}

bool AudioBase::beginRead() {
  {
    std::lock_guard<PriorityMutex> guard(playedLock);
    playedBytes = 0;
  }
  gateAt_ = 0;
  gateFrom_ = gateTarget_.load();
  gateFresh_ = true;
  if (!file.isOpen()) {
    reportError(ErrorCodes::FileOpenFailed);
    return false;
  }
  if (ring == nullptr) {
    reportError(ErrorCodes::NoCommonBuffer);
    return false;
  }
  if (workBuffer == nullptr || rawBuffer == nullptr) {
    reportError(ErrorCodes::OutOfMemory);
    return false;
  }
  if (thread) thread->setListener(ring);
  return true;
}

int AudioBase::readState() {
  bool suspended = false;
  {
    std::lock_guard<std::mutex> guard(suspendLock);
    suspended = readingSuspended;
  }
  bool stop = false;
  {
    std::lock_guard<std::mutex> guard(stopLock);
    stop = stopRequested;
  }
  if (stop || (thread && thread->isStopRequested())) return 2;
  if (!suspended) return 0;
  // Idle at the end of the data: a stop must not wait out the whole step.
  std::unique_lock<std::mutex> guard(stopLock);
  stopSignal.wait_for(guard, std::chrono::milliseconds(10), [this] { return stopRequested; });
  return 1;
}

bool AudioBase::writeUnlessSeeking(const std::uint8_t* data, std::uint32_t n) {
  std::lock_guard<std::mutex> guard(seekLock);
  if (seekRequested) return false;
  ring->write(data, n);
  return true;
}

void AudioBase::endOfData() {
  // A seek asked for meanwhile is carried out on the next pass; marking the
  // end now would let delivery finish the track on the queue it emptied.
  std::lock_guard<std::mutex> seekGuard(seekLock);
  if (seekRequested) return;
  ring->markEnd();
  std::lock_guard<std::mutex> guard(suspendLock);
  readingSuspended = true;
}

void AudioBase::setReadingSuspended(bool suspended) {
  // Checked under the seek lock: a seek asked for after the read thread found
  // the end, but before it went idle, would otherwise never be carried out.
  std::lock_guard<std::mutex> seekGuard(seekLock);
  if (suspended && seekRequested) return;
  std::lock_guard<std::mutex> guard(suspendLock);
  readingSuspended = suspended;
}

void AudioBase::fillSilence(unsigned char** channelBuffers, int outChannels, int frameOffset, int frameCount,
                            int outBits) {
  samples::fillSilence(channelBuffers, info.channels, outChannels, frameOffset, frameCount, outBits / 8);
}

void AudioBase::reportError(ErrorCode code) {
  if (callback != nullptr) sendEvent(0, Error, makeErrorCode(errorSource, code));
}

void AudioBase::reportMissingData(std::uint64_t bytes) {
  const std::uint64_t perSecond = static_cast<std::uint64_t>(info.sampleRate) * info.blockAlign;
  // Never 0, which would read as an error without an amount.
  const std::uint64_t ms = perSecond != 0 ? std::max<std::uint64_t>(bytes * 1000 / perSecond, 1) : 1;
  sendEvent(ms, Error, makeErrorCode(errorSource, ErrorCodes::ReadFailed));
}

void AudioBase::reportReplacedData(std::uint64_t frames) {
  const std::uint64_t rate = info.sampleRate;
  const std::uint64_t ms = frames == 0 || rate == 0 ? 0 : std::max<std::uint64_t>(frames * 1000 / rate, 1);
  sendEvent(ms, Error, makeErrorCode(errorSource, ErrorCodes::DecodeFailed));
}

void AudioBase::sendEvent(std::uint64_t value, State state, unsigned code) {
  const EventCallback fn = callback.load();
  if (fn != nullptr) fn(value, state, callbackUser.load(), code, nullptr);
}

std::uint64_t AudioBase::dataPositionFor(double fraction, std::uint64_t alignment) const {
  const std::uint64_t span = dataSize > rangeStartBytes ? dataSize - rangeStartBytes : 0;
  std::uint64_t pos = static_cast<std::uint64_t>(static_cast<double>(span) * fraction);
  if (alignment != 0) pos = pos / alignment * alignment;
  return rangeStartBytes + pos;
}

std::size_t AudioBase::readChunk(std::uint8_t* dest, std::size_t n) { return file.read(dest, n); }

bool AudioBase::streamFileData(std::uint64_t alignment) {
  if (!beginRead()) {
    // Nothing will come: let delivery see the end instead of waiting for data.
    if (ring != nullptr) ring->markEnd();
    return false;
  }
  std::uint64_t pos = dataPositionFor(startFraction.load(), alignment);
  startOffsetBytes.store(pos);
  if (!file.seek(dataOffset + pos)) {
    reportError(ErrorCodes::SeekFailed);
    ring->markEnd();
    return false;
  }
  // Chunks of whole frames, so the ring never holds a frame cut in two.
  const std::uint64_t frame = info.blockAlign != 0 ? info.blockAlign : 1;
  const std::uint64_t maxChunk = std::max<std::uint64_t>(PluginMemObjContainer::kWorkBufferBytes / frame * frame, 1);
  // A test may stand in a source that stops delivering mid-track.
  const std::uint64_t stallAt = quelda::testHook(&quelda::TestHooks::sourceStallAtByte);
  long stallMs = quelda::testHook(&quelda::TestHooks::sourceStallMs);
  for (;;) {
    const int state = readState();
    if (state == 2) break;
    if (state == 1) continue;
    std::uint64_t newPos = 0;
    if (seekProcessing(newPos, alignment)) {
      pos = newPos;
      startOffsetBytes.store(newPos);
    }
    if (stallMs > 0 && pos >= stallAt) {
      while (ring->used() > 0 && readState() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
      stallMs = 0;
    }
    if (pos < dataSize) {
      const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(dataSize - pos, maxChunk));
      const std::size_t got = readChunk(workBuffer, chunk);
      if (got != chunk) {
        // The file was cut short: what came still plays, and the rest is
        // reported missing rather than passed over as the end of the track.
        const std::size_t whole = static_cast<std::size_t>(got / frame * frame);
        if (whole > 0 && ring->waitForSpace(static_cast<std::uint32_t>(whole)) != 1) {
          ring->write(workBuffer, static_cast<std::uint32_t>(whole));
        }
        reportMissingData(dataSize - pos - whole);
        break;
      }
      if (ring->waitForSpace(static_cast<std::uint32_t>(chunk)) == 1) break;
      // Read for the place before a seek: dropped, the next pass seeks.
      if (!writeUnlessSeeking(workBuffer, static_cast<std::uint32_t>(chunk))) continue;
      pos += chunk;
    } else {
      endOfData();
    }
  }
  ring->markEnd();
  return true;
}

void AudioBase::setTrimEncoderDelay(bool on) { trimDelay.store(on); }
