// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/ConvertingSource.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "contract/State.h"
#include "convert/PcmInteger.h"

namespace {
// One pull from the wrapped decoder: 4096 stream bytes per channel for DSD
// (11.6 ms of DSD64), 4096 frames for PCM.
constexpr int kBlockBytes = 4096;
constexpr int kBlockFrames = 4096;
constexpr std::uint8_t kDsdSilence = 0x69;
// After a seek the wrapped decoder plays silence until its reader has moved;
// taken at conversion speed it would queue as a long gap. So the worker
// stays only this far ahead until real sound comes, or for at most kLeadLimit.
constexpr std::uint32_t kSeekLeadPerSecond = 50;  // 20 ms
constexpr auto kLeadLimit = std::chrono::milliseconds(500);

float sampleToFloat(const unsigned char* p, int bytes) {
  std::uint32_t word = 0;
  for (int b = 0; b < bytes; ++b) word |= static_cast<std::uint32_t>(p[b]) << (8 * (4 - bytes + b));
  return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(word)) / 2147483648.0);
}
}  // namespace

// Passed from one converted track to the next of a gapless run. The earlier
// track's worker fills it at its end; the later one's takes it before
// converting anything of its own.
struct ConversionHandover {
  enum class Stage { Waiting, Given, Dropped };
  std::mutex lock;
  Stage stage = Stage::Waiting;           // guarded by lock
  ConvertingSource* successor = nullptr;  // guarded by lock; null once it stops
  std::unique_ptr<convert::DsdToPcm> dsd;
  std::unique_ptr<convert::PcmResampler> pcm;
  std::uint64_t fedIn = 0;
  std::uint64_t madeOut = 0;
  // The successor's first output, made while completing the earlier track.
  std::vector<float> carried;
};

ConvertingSource::ConvertingSource(IAudioBase* inner, const audioInfo_t& info, bool dsd, std::uint32_t outRate)
    : inner_(inner), inInfo_(info), outInfo_(info), dsd_(dsd), channels_(info.channels) {
  outInfo_.sampleRate = outRate;
  outInfo_.bitsPerSample = dsd ? 24 : info.bitsPerSample;
  outInfo_.isFloat = false;
  if (channels_ == 0 || outRate == 0) return;
  makeConverter();
  ok_ = dsd ? dsdConverter_->ok()
            : resampler_->ok() && (info.bitsPerSample == 16 || info.bitsPerSample == 24 || info.bitsPerSample == 32);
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

void ConvertingSource::makeConverter() {
  if (dsd_) {
    dsdConverter_ =
        std::make_unique<convert::DsdToPcm>(inInfo_.channels, inInfo_.sampleRate * 16u, outInfo_.sampleRate);
  } else {
    resampler_ = std::make_unique<convert::PcmResampler>(inInfo_.channels, inInfo_.sampleRate, outInfo_.sampleRate,
                                                         convert::PcmResampler::kHeadroomGain);
  }
  fedIn_ = 0;
  madeOut_ = 0;
}

void ConvertingSource::resetConverter() {
  // A converter handed to the next track leaves this one without.
  if (!dsdConverter_ && !resampler_) {
    makeConverter();
    return;
  }
  if (dsdConverter_) dsdConverter_->reset();
  if (resampler_) resampler_->reset();
  fedIn_ = 0;
  madeOut_ = 0;
}

bool ConvertingSource::joinNext(ConvertingSource& next) {
  if (!ok_ || !next.ok_ || !inner_ || !next.inner_ || dsd_ != next.dsd_) return false;
  if (inInfo_.sampleRate != next.inInfo_.sampleRate || inInfo_.channels != next.inInfo_.channels ||
      inInfo_.bitsPerSample != next.inInfo_.bitsPerSample || outInfo_.sampleRate != next.outInfo_.sampleRate) {
    return false;
  }
  // From RAM the end is known only by an event, after the last block.
  if (inner_->getExpandToRAM() || next.inner_->getExpandToRAM()) return false;
  if (next.incoming_ || next.worker_.joinable()) return false;
  std::lock_guard<std::mutex> guard(joinLock_);
  if (endReached_ || outgoing_) return false;
  auto handover = std::make_shared<ConversionHandover>();
  handover->successor = &next;
  outgoing_ = handover;
  next.incoming_ = std::move(handover);
  // A worker holding back its flush for a possible successor now has one.
  work_.bump();
  return true;
}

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
      work_.bump();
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
  // Read before the worker starts: it takes the handover as its own.
  const bool joined = incoming_ != nullptr;
  worker_ = std::thread([this] { work(); });
  // Joined to a previous track: nothing is converted before that one ends.
  if (!ram_ && !joined) waitForFirstBlock();
}

void ConvertingSource::stopConversion() {
  quit_.store(true);
  work_.bump();
  progress_.bump();
  if (worker_.joinable()) worker_.join();
  // Neither neighbour waits on a track that no longer converts: the next
  // one starts its filters afresh, the previous one flushes at its end.
  std::shared_ptr<ConversionHandover> out;
  {
    std::lock_guard<std::mutex> guard(joinLock_);
    out = std::move(outgoing_);
  }
  if (out) {
    std::lock_guard<std::mutex> guard(out->lock);
    if (out->stage == ConversionHandover::Stage::Waiting) {
      out->stage = ConversionHandover::Stage::Dropped;
      if (out->successor != nullptr) out->successor->work_.bump();
    }
  }
  if (incoming_) {
    std::lock_guard<std::mutex> guard(incoming_->lock);
    incoming_->successor = nullptr;
    if (incoming_->stage == ConversionHandover::Stage::Waiting) incoming_->stage = ConversionHandover::Stage::Dropped;
  }
  incoming_.reset();
}

void ConvertingSource::stopThread() {
  stopConversion();
  if (inner_) inner_->stopThread();
}

IAudioBase* ConvertingSource::releaseInner() {
  stopConversion();
  if (!inner_) return nullptr;
  // What the worker read ahead was never heard: the decoder goes back to the
  // second the device had reached.
  inner_->seek(getCurrentSeconds());
  ok_ = false;
  return inner_.release();
}

void ConvertingSource::waitForFirstBlock() {
  // On the control side only: a fill never waits for conversion.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Half a ring ahead, so the device's first periods never find it empty.
  // A ring still full of what a seek dropped fills only once the device has
  // moved past it, so that wait ends too.
  for (;;) {
    const std::uint32_t seen = progress_.value();
    if (queuedAfterSeek() >= ringFrames_ / 2 || room() < ringFrames_ / 4 || innerFinished_.load() ||
        inputEnded_.load() || quit_.load() || leadLimited()) {
      return;
    }
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    progress_.waitWhile(seen, left);
  }
}

void ConvertingSource::idle(std::uint32_t seen, std::size_t below, std::chrono::nanoseconds limit) {
  wakeBelow_.store(below, std::memory_order_seq_cst);
  // The fill may have passed the mark before it could see it.
  if (below == 0 || available() >= below) work_.waitWhile(seen, limit);
  wakeBelow_.store(0, std::memory_order_relaxed);
}

void ConvertingSource::seek(std::uint64_t seconds) {
  {
    std::lock_guard<std::mutex> guard(workLock_);
    inner_->seek(seconds);
    // A successor that has not taken the previous track's filters yet
    // would now continue them from the wrong place.
    if (incoming_) {
      std::lock_guard<std::mutex> handoverGuard(incoming_->lock);
      if (incoming_->stage == ConversionHandover::Stage::Waiting) {
        incoming_->stage = ConversionHandover::Stage::Dropped;
      }
      incoming_->successor = nullptr;
      incoming_.reset();
    }
    {
      std::lock_guard<std::mutex> joinGuard(joinLock_);
      endReached_ = false;
    }
    resetConverter();
    inputEnded_.store(false);
    limitLead();
    discardQueued();
    innerFinished_.store(false);
    endSent_.store(false);
    baseSeconds_.store(static_cast<double>(seconds));
    playedFrames_.store(0);
  }
  work_.bump();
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

int ConvertingSource::readInput(IAudioBase& from) {
  const int outChannels = static_cast<int>(planes_.size());
  if (dsd_) {
    const int bits =
        from.createBufferData(planePointers_.data(), kBlockBytes, outChannels, 0, kBlockBytes * 8, 1, false);
    return bits < 0 ? -1 : bits / 8;
  }
  const int planeBytes = kBlockFrames * (inInfo_.bitsPerSample / 8);
  const int frames = from.createBufferData(planePointers_.data(), planeBytes, outChannels, 0, kBlockFrames,
                                           inInfo_.bitsPerSample, true);
  return frames < 0 ? -1 : frames;
}

void ConvertingSource::convertInput(std::size_t frames, std::vector<float>& out) {
  const std::size_t before = out.size();
  if (dsd_) {
    interleavedDsd_.resize(frames * channels_);
    for (std::size_t i = 0; i < frames; ++i) {
      for (std::size_t c = 0; c < channels_; ++c) interleavedDsd_[i * channels_ + c] = planes_[c][i];
    }
    dsdConverter_->process(interleavedDsd_.data(), frames, out);
  } else {
    const auto sampleBytes = static_cast<std::size_t>(inInfo_.bitsPerSample / 8);
    pcmIn_.resize(frames * channels_);
    for (std::size_t i = 0; i < frames; ++i) {
      for (std::size_t c = 0; c < channels_; ++c) {
        pcmIn_[i * channels_ + c] = sampleToFloat(&planes_[c][i * sampleBytes], static_cast<int>(sampleBytes));
      }
    }
    resampler_->process(pcmIn_.data(), frames, out);
  }
  fedIn_ += frames;
  madeOut_ += (out.size() - before) / channels_;
}

void ConvertingSource::finishInput() {
  std::shared_ptr<ConversionHandover> handover;
  {
    std::lock_guard<std::mutex> guard(joinLock_);
    endReached_ = true;
    handover = outgoing_;
  }
  const auto flush = [&] {
    const std::size_t before = converted_.size();
    if (dsdConverter_) dsdConverter_->flush(converted_);
    if (resampler_) resampler_->flush(converted_);
    madeOut_ += (converted_.size() - before) / channels_;
  };
  if (!handover) {
    flush();
    return;
  }
  std::lock_guard<std::mutex> guard(handover->lock);
  if (handover->stage != ConversionHandover::Stage::Waiting || handover->successor == nullptr) {
    flush();
    return;
  }
  // This track's output ends where its input does, in the output's time; the
  // filters still hold the last of it, which only the next track's input
  // pushes out. That input is read here, on this worker, until the share is
  // complete; what it makes beyond the share is the next track's beginning.
  const std::uint64_t inRate = dsd_ ? dsdConverter_->decimatedRate() : inInfo_.sampleRate;
  const std::uint64_t share = std::max<std::uint64_t>(madeOut_, (fedIn_ * outInfo_.sampleRate + inRate / 2) / inRate);
  IAudioBase& next = *handover->successor->inner_;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (madeOut_ < share && !quit_.load()) {
    const int frames = readInput(next);
    // A successor shorter than the filters' delay: its own end flushes.
    if (frames < 0) break;
    if (frames == 0) {
      if (std::chrono::steady_clock::now() > giveUp) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    const std::uint64_t before = madeOut_;
    scratch_.clear();
    convertInput(static_cast<std::size_t>(frames), scratch_);
    const auto mine = static_cast<std::size_t>(std::min(madeOut_, share) - before) * channels_;
    converted_.insert(converted_.end(), scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(mine));
    handover->carried.insert(handover->carried.end(), scratch_.begin() + static_cast<std::ptrdiff_t>(mine),
                             scratch_.end());
  }
  handover->dsd = std::move(dsdConverter_);
  handover->pcm = std::move(resampler_);
  handover->fedIn = fedIn_;
  handover->madeOut = madeOut_;
  handover->stage = ConversionHandover::Stage::Given;
  handover->successor->work_.bump();
}

void ConvertingSource::limitLead() {
  // From RAM a seek only moves a read position: there is no such silence.
  if (!inner_ || inner_->getExpandToRAM()) return;
  leadLimitedUntil_.store(std::chrono::steady_clock::now() + kLeadLimit);
  leadLimited_.store(true);
}

bool ConvertingSource::leadLimited() {
  if (!leadLimited_.load()) return false;
  if (std::chrono::steady_clock::now() > leadLimitedUntil_.load()) {
    leadLimited_.store(false);
    return false;
  }
  return queuedAfterSeek() >= outInfo_.sampleRate / kSeekLeadPerSecond;
}

bool ConvertingSource::planesSilent(std::size_t frames) const {
  const std::size_t bytes = dsd_ ? frames : frames * static_cast<std::size_t>(inInfo_.bitsPerSample / 8);
  const std::uint8_t silence = dsd_ ? kDsdSilence : 0;
  for (std::size_t c = 0; c < channels_; ++c) {
    for (std::size_t i = 0; i < bytes; ++i) {
      if (planes_[c][i] != silence) return false;
    }
  }
  return true;
}

bool ConvertingSource::handoverDue() {
  if (!inputEnded_.load()) return false;
  std::lock_guard<std::mutex> guard(joinLock_);
  return outgoing_ != nullptr && !endReached_;
}

ConvertingSource::Handover ConvertingSource::takeHandover() {
  if (!incoming_) return Handover::None;
  std::shared_ptr<ConversionHandover> handover;
  {
    std::lock_guard<std::mutex> guard(incoming_->lock);
    if (incoming_->stage == ConversionHandover::Stage::Waiting) return Handover::Pending;
    handover = std::move(incoming_);
    handover->successor = nullptr;
    if (handover->stage == ConversionHandover::Stage::Dropped) return Handover::None;
  }
  dsdConverter_ = std::move(handover->dsd);
  resampler_ = std::move(handover->pcm);
  fedIn_ = handover->fedIn;
  madeOut_ = handover->madeOut;
  converted_.swap(handover->carried);
  return Handover::Taken;
}

ConvertingSource::Block ConvertingSource::convertBlock() {
  converted_.clear();
  if (!ram_) {
    if (inputEnded_.load()) {
      // The filters still hold this track's last output. A next track that
      // joins continues them; without one they are flushed, but only once
      // the device comes near the end, so one prepared meanwhile still joins.
      bool joined = false;
      {
        std::lock_guard<std::mutex> guard(joinLock_);
        joined = outgoing_ != nullptr;
      }
      if (!joined && queuedAfterSeek() >= ringFrames_ / 4 && !quit_.load()) return Block::Wait;
      inputEnded_.store(false);
      finishInput();
      return Block::End;
    }
    const int frames = readInput(*inner_);
    if (frames < 0) {
      // Looked at again at once: flushed, handed over or held back.
      inputEnded_.store(true);
      progress_.bump();
      return Block::More;
    }
    if (frames > 0) {
      if (leadLimited_.load() && !planesSilent(static_cast<std::size_t>(frames))) leadLimited_.store(false);
      convertInput(static_cast<std::size_t>(frames), converted_);
    }
    return Block::More;
  }
  const int outChannels = static_cast<int>(planes_.size());
  std::size_t frames = 0;
  if (dsd_) {
    for (auto& plane : planes_) std::fill(plane.begin(), plane.end(), kDsdSilence);
    if (!inner_->createBufferDataUseRAM(planePointers_.data(), kBlockBytes, outChannels, kBlockBytes * 8, 1, false))
      return Block::More;
    frames = kBlockBytes;
  } else {
    for (auto& plane : planes_) std::fill(plane.begin(), plane.end(), 0);
    if (!inner_->createBufferDataUseRAM(planePointers_.data(), kBlockFrames * (inInfo_.bitsPerSample / 8), outChannels,
                                        kBlockFrames, inInfo_.bitsPerSample, true))
      return Block::More;
    frames = kBlockFrames;
  }
  convertInput(frames, converted_);
  if (innerEnded()) {
    finishInput();
    return Block::End;
  }
  return Block::More;
}

bool ConvertingSource::innerEnded() {
  // In RAM the wrapped decoder says so only through its TrackFinished.
  return innerEndSeen_.exchange(false);
}

void ConvertingSource::work() {
  bool completionSent = false;
  const std::size_t quarter = ringFrames_ / 4;
  while (!quit_.load()) {
    const std::uint32_t seen = work_.value();
    if ((ram_ && !ramLoaded_.load()) || innerFinished_.load()) {
      idle(seen, 0);
      continue;
    }
    // A full ring does not hold up the handover to a joined next track: it
    // can start converting as soon as this track's input has all been read.
    if (room() < quarter && !handoverDue()) {
      idle(seen, ringFrames_ - quarter + 1);
      continue;
    }
    if (leadLimited()) {
      idle(seen, outInfo_.sampleRate / kSeekLeadPerSecond, leadLimitedUntil_.load() - std::chrono::steady_clock::now());
      continue;
    }
    const std::uint32_t generation = generation_.load(std::memory_order_acquire);
    bool more = true;
    bool pending = false;
    {
      std::lock_guard<std::mutex> guard(workLock_);
      if (generation != generation_.load(std::memory_order_acquire)) continue;
      const Handover handover = takeHandover();
      // A joined track waits for the previous one's worker to complete that
      // track from this one's input first.
      pending = handover == Handover::Pending;
      if (handover == Handover::None) {
        const Block block = convertBlock();
        pending = block == Block::Wait;
        more = block != Block::End;
      }
    }
    if (pending) {
      // Waiting for the previous track's worker, a successor, or the device
      // to come near this track's end.
      idle(seen, incoming_ ? 0 : quarter);
      continue;
    }
    const bool published = publish(generation);
    {
      std::lock_guard<std::mutex> guard(workLock_);
      if (!more && generation == generation_.load(std::memory_order_acquire)) innerFinished_.store(true);
    }
    progress_.bump();
    if (ram_ && !completionSent && (published || !more)) {
      completionSent = true;
      send(0, RamLoadCompleted);
    }
  }
}

bool ConvertingSource::publish(std::uint32_t generation) {
  const std::size_t frames = converted_.size() / channels_;
  std::size_t done = 0;
  while (done < frames && !quit_.load() && generation == generation_.load(std::memory_order_acquire)) {
    const std::uint32_t seen = work_.value();
    const std::size_t count = std::min(room(), frames - done);
    if (count == 0) {
      idle(seen, ringFrames_ - std::min(frames - done, ringFrames_ / 4) + 1);
      continue;
    }
    // Slots past written_ are the worker's alone until it publishes them;
    // copied in at most two runs, split where the ring wraps.
    const std::uint64_t w = written_.load(std::memory_order_relaxed);
    const std::size_t slot = static_cast<std::size_t>(w % ringFrames_);
    const std::size_t first = std::min(count, ringFrames_ - slot);
    std::memcpy(&ring_[slot * channels_], &converted_[done * channels_], first * channels_ * sizeof(float));
    if (count > first) {
      std::memcpy(&ring_[0], &converted_[(done + first) * channels_], (count - first) * channels_ * sizeof(float));
    }
    // Published under the seek's lock: frames from before a seek never
    // appear after the point it discards up to.
    std::lock_guard<std::mutex> guard(workLock_);
    if (generation != generation_.load(std::memory_order_acquire)) break;
    written_.store(w + count, std::memory_order_release);
    done += count;
    progress_.bump();
  }
  return done > 0;
}

void ConvertingSource::wakeWorkerIfLow() {
  // The worker asked to be woken once the queue is this low; the wake-up is
  // a system call only while it sleeps, and comes a few times a ring.
  if (std::size_t below = wakeBelow_.load(std::memory_order_seq_cst);
      below != 0 && available() < below && wakeBelow_.compare_exchange_strong(below, 0)) {
    work_.bump();
  }
}

int ConvertingSource::deliver(unsigned char** buffers, int outChannels, int frameOffset, int frameCount, int outBits) {
  const std::uint32_t generation = generation_.load(std::memory_order_acquire);
  if (generation != seenGeneration_) {
    seenGeneration_ = generation;
    read_.store(std::max(read_.load(std::memory_order_relaxed), discardTo_.load(std::memory_order_acquire)),
                std::memory_order_seq_cst);
    // What a seek dropped is room the worker may be waiting for.
    wakeWorkerIfLow();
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
    // A device that waits for its source waits for the worker (bounded).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
      const std::uint32_t seen = progress_.value();
      if (available() > 0 || innerFinished_.load() || quit_.load() || paused_.load()) break;
      const auto left = until - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) break;
      progress_.waitWhile(seen, left);
    }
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
  const std::uint64_t r = read_.load(std::memory_order_relaxed);
  // Whole runs per channel, in at most two pieces where the ring wraps.
  for (int done = 0; done < n;) {
    const std::size_t slot = static_cast<std::size_t>((r + static_cast<std::uint64_t>(done)) % ringFrames_);
    const int run = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n - done), ringFrames_ - slot));
    const auto at = static_cast<std::ptrdiff_t>(frameOffset + blanks + done) * bytes;
    for (int c = 0; c < outChannels; ++c) {
      const std::size_t source = channels_ == 1 ? 0 : static_cast<std::size_t>(c);
      if (source < channels_) {
        convert::floatToInteger(&ring_[slot * channels_ + source], channels_, static_cast<std::size_t>(run), outBits,
                                buffers[c] + at);
      } else {
        std::memset(buffers[c] + at, 0, static_cast<std::size_t>(run * bytes));
      }
    }
    done += run;
  }
  read_.store(r + static_cast<std::uint64_t>(n), std::memory_order_seq_cst);
  wakeWorkerIfLow();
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
