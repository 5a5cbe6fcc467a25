// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/ConvertingSource.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "contract/State.h"
#include "convert/PcmInteger.h"

namespace {
// One pull from the wrapped decoder: 4096 stream bytes per channel for DSD
// (11.6 ms of DSD64), 4096 frames for PCM.
constexpr int kBlockBytes = 4096;
constexpr int kBlockFrames = 4096;
constexpr std::uint8_t kDsdSilence = 0x69;
constexpr auto kIdle = std::chrono::milliseconds(5);

float sampleToFloat(const unsigned char* p, int bytes) {
  std::uint32_t word = 0;
  for (int b = 0; b < bytes; ++b) word |= static_cast<std::uint32_t>(p[b]) << (8 * (4 - bytes + b));
  return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(word)) / 2147483648.0);
}
}  // namespace

ConvertingSource::ConvertingSource(IAudioBase* inner, const audioInfo_t& info, bool dsd, std::uint32_t outRate)
    : inner_(inner), inInfo_(info), outInfo_(info), dsd_(dsd), channels_(info.channels) {
  outInfo_.sampleRate = outRate;
  outInfo_.bitsPerSample = dsd ? 24 : info.bitsPerSample;
  outInfo_.isFloat = false;
  if (channels_ == 0 || outRate == 0) return;
  if (dsd) {
    dsdConverter_ = std::make_unique<convert::DsdToPcm>(info.channels, info.sampleRate * 16u, outRate);
    ok_ = dsdConverter_->ok();
  } else {
    resampler_ = std::make_unique<convert::PcmResampler>(info.channels, info.sampleRate, outRate,
                                                         convert::PcmResampler::kHeadroomGain);
    ok_ = resampler_->ok() && (info.bitsPerSample == 16 || info.bitsPerSample == 24 || info.bitsPerSample == 32);
  }
  const std::size_t outChannels = std::max<std::size_t>(channels_, 2);
  const std::size_t planeBytes = dsd ? kBlockBytes : static_cast<std::size_t>(kBlockFrames) * 4;
  planes_.assign(outChannels, std::vector<unsigned char>(planeBytes));
  for (auto& plane : planes_) planePointers_.push_back(plane.data());
  ringFrames_ = std::max<std::size_t>(outRate / 2, 16384);
  ring_.assign(ringFrames_ * channels_, 0.0f);
  baseSeconds_.store(static_cast<double>(inner->getCurrentSeconds()));
  inner_->setCallback(&ConvertingSource::innerEvent, this);
}

ConvertingSource::~ConvertingSource() { stopThread(); }

void ConvertingSource::setCallback(EventCallback fn, void* user) {
  user_.store(user);
  callback_.store(fn);
}

void ConvertingSource::innerEvent(std::uint64_t value, State state, void* user, unsigned code, const TrackId* id) {
  static_cast<ConvertingSource*>(user)->onInnerEvent(value, state, code, id);
}

void ConvertingSource::onInnerEvent(std::uint64_t value, State state, unsigned code, const TrackId* id) {
  switch (state) {
    // Positions and the end come from what the device has taken, not from
    // how far ahead conversion runs.
    case PlayTime: return;
    case TrackFinished: innerEndSeen_.store(true); return;
    case RamLoadCompleted:
      // Announced once the first block is converted, so a device started on
      // it finds samples waiting.
      ramLoaded_.store(true);
      wake_.notify_all();
      return;
    default:
      if (EventCallback fn = callback_.load()) fn(value, state, user_.load(), code, id);
  }
}

void ConvertingSource::send(std::uint64_t value, State state) {
  if (EventCallback fn = callback_.load()) fn(value, state, user_.load(), 0, nullptr);
}

void ConvertingSource::setStartPos(double fraction) {
  inner_->setStartPos(fraction);
  baseSeconds_.store(fraction * inInfo_.duration);
  playedFrames_.store(0);
}

void ConvertingSource::runThread() {
  inner_->runThread();
  startConversion();
}

void ConvertingSource::startConversion() {
  ram_ = inner_->getExpandToRAM();
  if (!ok_ || worker_.joinable()) return;
  quit_.store(false);
  worker_ = std::thread([this] { work(); });
  if (!ram_) waitForFirstBlock();
}

void ConvertingSource::stopThread() {
  quit_.store(true);
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  inner_->stopThread();
}

void ConvertingSource::waitForFirstBlock() {
  // On the control side only: a fill never waits for conversion.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::unique_lock<std::mutex> guard(wakeLock_);
  // Half a ring ahead, so the device's first periods never find it empty.
  // A ring still full of what a seek dropped fills only once the device has
  // moved past it, so that wait ends too.
  wake_.wait_until(guard, until, [&] {
    return queuedAfterSeek() >= ringFrames_ / 2 || room() < ringFrames_ / 4 || innerFinished_.load() || quit_.load();
  });
}

void ConvertingSource::seek(std::uint64_t seconds) {
  {
    std::lock_guard<std::mutex> guard(workLock_);
    inner_->seek(seconds);
    if (dsdConverter_) dsdConverter_->reset();
    if (resampler_) resampler_->reset();
    discardQueued();
    innerFinished_.store(false);
    endSent_.store(false);
    baseSeconds_.store(static_cast<double>(seconds));
    playedFrames_.store(0);
  }
  wake_.notify_all();
  if (worker_.joinable() && !ram_) waitForFirstBlock();
}

std::uint64_t ConvertingSource::getCurrentSeconds() const {
  return static_cast<std::uint64_t>(baseSeconds_.load() +
                                    static_cast<double>(playedFrames_.load()) / outInfo_.sampleRate);
}

std::size_t ConvertingSource::available() const {
  const std::uint64_t r = read_.load(std::memory_order_acquire);
  const std::uint64_t w = written_.load(std::memory_order_acquire);
  return w > r ? static_cast<std::size_t>(w - r) : 0;
}

std::size_t ConvertingSource::queuedAfterSeek() const {
  const std::uint64_t r = std::max(read_.load(std::memory_order_acquire), discardTo_.load(std::memory_order_acquire));
  const std::uint64_t w = written_.load(std::memory_order_acquire);
  return w > r ? static_cast<std::size_t>(w - r) : 0;
}

std::size_t ConvertingSource::room() const {
  // Counted from where the fill really is: frames a seek dropped stay
  // untouched until the fill has stepped over them, as it may be copying
  // them at this moment.
  return ringFrames_ - available();
}

void ConvertingSource::discardQueued() {
  // Only marks the point: the fill moves its own read position there, so no
  // slot it may still be copying is handed back to the worker early.
  discardTo_.store(written_.load(std::memory_order_acquire), std::memory_order_release);
  generation_.fetch_add(1, std::memory_order_acq_rel);
}

bool ConvertingSource::convertBlock() {
  converted_.clear();
  const int outChannels = static_cast<int>(planes_.size());
  if (dsd_) {
    if (ram_) {
      for (auto& plane : planes_) std::fill(plane.begin(), plane.end(), kDsdSilence);
    }
    int bits = kBlockBytes * 8;
    if (ram_) {
      if (!inner_->createBufferDataUseRAM(planePointers_.data(), kBlockBytes, outChannels, bits, 1, false)) return true;
    } else {
      bits = inner_->createBufferData(planePointers_.data(), kBlockBytes, outChannels, 0, bits, 1, false);
      if (bits < 0) {
        dsdConverter_->flush(converted_);
        return false;
      }
      if (bits == 0) return true;
    }
    const auto bytes = static_cast<std::size_t>(bits / 8);
    interleavedDsd_.resize(bytes * channels_);
    for (std::size_t i = 0; i < bytes; ++i) {
      for (std::size_t c = 0; c < channels_; ++c) interleavedDsd_[i * channels_ + c] = planes_[c][i];
    }
    dsdConverter_->process(interleavedDsd_.data(), bytes, converted_);
    if (ram_ && innerEnded()) {
      dsdConverter_->flush(converted_);
      return false;
    }
    return true;
  }
  const int sampleBytes = inInfo_.bitsPerSample / 8;
  int frames = kBlockFrames;
  const int planeBytes = kBlockFrames * sampleBytes;
  if (ram_) {
    for (auto& plane : planes_) std::fill(plane.begin(), plane.end(), 0);
    if (!inner_->createBufferDataUseRAM(planePointers_.data(), planeBytes, outChannels, frames, inInfo_.bitsPerSample,
                                        true))
      return true;
  } else {
    frames = inner_->createBufferData(planePointers_.data(), planeBytes, outChannels, 0, frames, inInfo_.bitsPerSample,
                                      true);
    if (frames < 0) {
      resampler_->flush(converted_);
      return false;
    }
    if (frames == 0) return true;
  }
  const auto n = static_cast<std::size_t>(frames);
  pcmIn_.resize(n * channels_);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t c = 0; c < channels_; ++c) {
      pcmIn_[i * channels_ + c] = sampleToFloat(&planes_[c][i * static_cast<std::size_t>(sampleBytes)], sampleBytes);
    }
  }
  resampler_->process(pcmIn_.data(), n, converted_);
  if (ram_ && innerEnded()) {
    resampler_->flush(converted_);
    return false;
  }
  return true;
}

bool ConvertingSource::innerEnded() {
  // In RAM the wrapped decoder says so only through its TrackFinished.
  return innerEndSeen_.exchange(false);
}

void ConvertingSource::work() {
  bool completionSent = false;
  while (!quit_.load()) {
    const bool waitForLoad = ram_ && !ramLoaded_.load();
    if (waitForLoad || innerFinished_.load() || room() < ringFrames_ / 4) {
      std::unique_lock<std::mutex> guard(wakeLock_);
      wake_.wait_for(guard, kIdle);
      continue;
    }
    const std::uint32_t generation = generation_.load(std::memory_order_acquire);
    bool more = true;
    {
      std::lock_guard<std::mutex> guard(workLock_);
      if (generation != generation_.load(std::memory_order_acquire)) continue;
      more = convertBlock();
    }
    const std::size_t frames = converted_.size() / channels_;
    std::size_t done = 0;
    while (done < frames && !quit_.load() && generation == generation_.load(std::memory_order_acquire)) {
      const std::size_t count = std::min(room(), frames - done);
      if (count == 0) {
        std::unique_lock<std::mutex> guard(wakeLock_);
        wake_.wait_for(guard, kIdle);
        continue;
      }
      // Slots past written_ are the worker's alone until it publishes them.
      std::uint64_t w = written_.load(std::memory_order_relaxed);
      for (std::size_t i = 0; i < count; ++i, ++w) {
        const std::size_t slot = static_cast<std::size_t>(w % ringFrames_) * channels_;
        std::memcpy(&ring_[slot], &converted_[(done + i) * channels_], channels_ * sizeof(float));
      }
      // Published under the seek's lock: frames from before a seek never
      // appear after the point it discards up to.
      std::lock_guard<std::mutex> guard(workLock_);
      if (generation != generation_.load(std::memory_order_acquire)) break;
      written_.store(w, std::memory_order_release);
      done += count;
    }
    {
      std::lock_guard<std::mutex> guard(workLock_);
      if (!more && generation == generation_.load(std::memory_order_acquire)) innerFinished_.store(true);
    }
    wake_.notify_all();
    if (ram_ && !completionSent && (done > 0 || !more)) {
      completionSent = true;
      send(0, RamLoadCompleted);
    }
  }
}

int ConvertingSource::deliver(unsigned char** buffers, int outChannels, int frameOffset, int frameCount, int outBits) {
  const std::uint32_t generation = generation_.load(std::memory_order_acquire);
  if (generation != seenGeneration_) {
    seenGeneration_ = generation;
    read_.store(std::max(read_.load(std::memory_order_relaxed), discardTo_.load(std::memory_order_acquire)),
                std::memory_order_release);
  }
  const int bytes = outBits / 8;
  const auto zero = [&](int from, int count) {
    for (int c = 0; c < outChannels; ++c) {
      std::memset(buffers[c] + static_cast<std::ptrdiff_t>(from) * bytes, 0, static_cast<std::size_t>(count * bytes));
    }
  };
  if (paused_.load()) {
    zero(frameOffset, frameCount);
    return frameCount;
  }
  int blanks = 0;
  if (const std::int64_t pending = introBlank_.load(); pending > 0) {
    blanks = static_cast<int>(std::min<std::int64_t>(pending, frameCount));
    zero(frameOffset, blanks);
    introBlank_.store(pending - blanks);
    if (blanks == frameCount) return blanks;
  }
  bool finished = innerFinished_.load(std::memory_order_acquire);
  std::size_t queued = available();
  if (queued == 0 && !finished && sourcePaced_.load()) {
    std::unique_lock<std::mutex> guard(wakeLock_);
    wake_.wait_for(guard, std::chrono::seconds(2),
                   [&] { return available() > 0 || innerFinished_.load() || quit_.load() || paused_.load(); });
    finished = innerFinished_.load(std::memory_order_acquire);
    queued = available();
  }
  if (queued == 0) {
    if (!finished) return blanks;
    if (blanks > 0) return blanks;
    if (!endSent_.exchange(true)) send(0, TrackFinished);
    return -1;
  }
  const int n = static_cast<int>(std::min<std::size_t>(queued, static_cast<std::size_t>(frameCount - blanks)));
  std::uint64_t r = read_.load(std::memory_order_relaxed);
  for (int i = 0; i < n; ++i, ++r) {
    const float* frame = &ring_[static_cast<std::size_t>(r % ringFrames_) * channels_];
    const auto at = static_cast<std::ptrdiff_t>(frameOffset + blanks + i) * bytes;
    for (int c = 0; c < outChannels; ++c) {
      const std::size_t source = channels_ == 1 ? 0 : static_cast<std::size_t>(c);
      if (source < channels_) {
        convert::floatToInteger(frame + source, 1, outBits, buffers[c] + at);
      } else {
        std::memset(buffers[c] + at, 0, static_cast<std::size_t>(bytes));
      }
    }
  }
  // No wake-up from here (a system call on the device thread): the worker
  // looks for room every few milliseconds, and the ring holds half a second.
  read_.store(r, std::memory_order_release);
  const std::uint64_t played = playedFrames_.fetch_add(static_cast<std::uint64_t>(n)) + static_cast<std::uint64_t>(n);
  const auto second =
      static_cast<std::uint64_t>(baseSeconds_.load() + static_cast<double>(played) / outInfo_.sampleRate);
  if (second != lastSecond_) {
    lastSecond_ = second;
    send(second, PlayTime);
  }
  return blanks + n;
}

int ConvertingSource::createBufferData(unsigned char** channelBuffers, int, int outChannels, int frameOffset,
                                       int frameCount, int outBits, bool pcmOutput) {
  if (!pcmOutput || (outBits != 16 && outBits != 24 && outBits != 32)) return -1;
  if (frameCount <= 0 || frameOffset < 0) return 0;
  return deliver(channelBuffers, outChannels, frameOffset, frameCount, outBits);
}

bool ConvertingSource::createBufferDataUseRAM(unsigned char** channelBuffers, int, int outChannels, int frameCount,
                                              int outBits, bool pcmOutput) {
  if (!pcmOutput || (outBits != 16 && outBits != 24 && outBits != 32)) return false;
  if (frameCount <= 0) return true;
  // The caller plays whatever is left as silence, so a request the ring
  // cannot meet at once is topped up (a paced device waits for the worker)
  // instead of ending in a gap. Only a real underrun or the end leaves any.
  int done = 0;
  while (done < frameCount) {
    const int n = deliver(channelBuffers, outChannels, done, frameCount - done, outBits);
    if (n <= 0) break;
    done += n;
  }
  if (done < frameCount) {
    for (int c = 0; c < outChannels; ++c) {
      std::memset(channelBuffers[c] + static_cast<std::ptrdiff_t>(done) * (outBits / 8), 0,
                  static_cast<std::size_t>((frameCount - done) * (outBits / 8)));
    }
  }
  return true;
}
