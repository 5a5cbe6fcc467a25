// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/mp3/Mp3Source.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "contract/PluginType.h"
#include "framework/PluginMemObjContainer.h"

namespace {

// An open codec stream, closed when it goes.
class AcmStream {
 public:
  ~AcmStream() {
    if (handle_ != nullptr) acm::acmStreamClose(handle_, 0);
  }
  bool open(const acm::MPEGLAYER3WAVEFORMAT& source, const acm::WAVEFORMATEX& dest) {
    return acm::acmStreamOpen(&handle_, nullptr, &source.format, &dest, nullptr, 0, 0, 0) == acm::kOk;
  }
  // One conversion call; false when any of the three steps fails.
  bool convert(const std::uint8_t* source, std::uint32_t sourceBytes, std::uint8_t* dest, std::uint32_t destBytes,
               std::uint32_t flags, std::uint32_t& used, std::uint32_t& produced) {
    acm::ACMSTREAMHEADER h{};
    h.structSize = sizeof h;
    h.source = source;
    h.sourceLength = sourceBytes;
    h.dest = dest;
    h.destLength = destBytes;
    if (acm::acmStreamPrepareHeader(handle_, &h, 0) != acm::kOk) return false;
    const bool converted = acm::acmStreamConvert(handle_, &h, flags) == acm::kOk;
    const bool unprepared = acm::acmStreamUnprepareHeader(handle_, &h, 0) == acm::kOk;
    used = h.sourceLengthUsed;
    produced = h.destLengthUsed;
    return converted && unprepared;
  }
  acm::HACMSTREAM handle() const { return handle_; }

 private:
  acm::HACMSTREAM handle_ = nullptr;
};

}  // namespace

Mp3Source::Mp3Source() { setIdentity(ErrorSource::Mp3, PluginType::Mp3, "MP3", "mp3"); }

Mp3Source::~Mp3Source() { stopThread(); }

bool Mp3Source::checkExt(const char* extension) { return extensionIs(extension, ".mp3"); }

bool Mp3Source::seek(std::uint64_t& position, double ratio) {
  startFraction.store(ratio);
  const double lo = std::trunc(ratio * 100.0) / 100.0;
  const double hi = std::ceil(ratio * 100.0) / 100.0;
  const std::uint64_t a = getSeekPosition(lo);
  const std::uint64_t b = getSeekPosition(hi);
  const double between = (static_cast<double>(b) - static_cast<double>(a)) * (ratio - lo) * 100.0;
  const auto offset = static_cast<std::uint64_t>(std::max(0.0, static_cast<double>(a) + between));
  if (!file.isOpen() || !file.seek(dataOffset + offset)) {
    reportError(ErrorCodes::SeekFailed);
    return false;
  }
  startOffsetBytes.store(static_cast<std::uint64_t>(static_cast<double>(info.sampleRate) * (info.bitsPerSample / 8) *
                                                    info.channels * info.duration * ratio));
  if (ring != nullptr) ring->reset();
  position = offset;
  return true;
}

bool Mp3Source::seekProcessing(std::uint64_t& newPosition, std::uint64_t) {
  std::lock_guard<std::mutex> guard(seekLock);
  newPosition = 0;
  if (!seekRequested) return false;
  if (!seek(newPosition, seekFraction)) return false;
  seekRequested = false;
  return true;
}

bool Mp3Source::destinationSize(std::uint32_t chunk, std::uint32_t& size) {
  AcmStream probe;
  return probe.open(sourceFormat, destFormat) &&
         acm::acmStreamSize(probe.handle(), chunk, &size, acm::ACM_STREAMSIZEF_SOURCE) == acm::kOk;
}

bool Mp3Source::readAudioData() {
  if (!beginRead()) return false;
  const std::uint32_t chunk = sourceFormat.format.avgBytesPerSec;
  if (chunk == 0 || chunk > kMaxChunk) {
    reportError(ErrorCodes::OutOfMemory);
    ring->markEnd();
    return false;
  }
  std::uint32_t destBytes = 0;
  if (!destinationSize(chunk, destBytes)) {
    reportError(DecoderFailed);
    ring->markEnd();
    return false;
  }
  if (destBytes > kMaxChunk) {
    reportError(ErrorCodes::OutOfMemory);
    ring->markEnd();
    return false;
  }
  std::uint64_t position = 0;
  if (!seek(position, startFraction.load())) {
    ring->markEnd();
    return false;
  }
  AcmStream stream;
  if (!stream.open(sourceFormat, destFormat)) {
    reportError(DecoderFailed);
    ring->markEnd();
    return false;
  }
  bool first = true;
  bool ok = true;
  for (;;) {
    const int state = readState();
    if (state == 2) break;
    if (state == 1) continue;
    std::uint64_t newPosition = 0;
    if (seekProcessing(newPosition, 0)) {
      position = newPosition;
      first = true;
    }
    if (position >= dataSize) {
      ring->markEnd();
      setReadingSuspended(true);
      continue;
    }
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk, dataSize - position));
    std::uint32_t used = 0;
    std::uint32_t produced = 0;
    if (!file.seek(dataOffset + position) || file.read(workBuffer, n) != n ||
        !stream.convert(workBuffer, n, rawBuffer, destBytes,
                        first ? acm::ACM_STREAMCONVERTF_START : acm::ACM_STREAMCONVERTF_BLOCKALIGN, used, produced)) {
      reportError(DecoderFailed);
      ok = false;
      break;
    }
    first = false;
    if (used == 0) {
      // Only a partial frame is left: nothing more will ever convert, so the
      // data end here rather than being re-read forever.
      position = dataSize;
      continue;
    }
    if (produced != 0) {
      if (ring->waitForSpace(produced) == 1) break;
      ring->write(rawBuffer, produced);
    }
    position += used;
  }
  ring->markEnd();
  return ok;
}

bool Mp3Source::readAudioDataUseRAM() {
  // One second of source bytes a call, converted whole frames at a time. The
  // store and the progress count PCM bytes against an estimate of the whole.
  class Reader final : public RamReader {
   public:
    explicit Reader(Mp3Source& source) : source_(source) {}
    bool plan(RamPlan& plan) override {
      Mp3Source& s = source_;
      chunk_ = s.sourceFormat.format.avgBytesPerSec;
      if (chunk_ == 0 || chunk_ > kMaxChunk) {
        s.reportError(ErrorCodes::OutOfMemory);
        return false;
      }
      if (!s.destinationSize(chunk_, destBytes_)) {
        s.reportError(DecoderFailed);
        return false;
      }
      if (!s.seek(position_, s.startFraction.load())) return false;
      remaining_ = s.dataSize > position_ ? s.dataSize - position_ : 0;
      plan.start = s.startOffsetBytes.load();
      plan.reserve = static_cast<std::uint64_t>(static_cast<double>(destBytes_) * s.info.duration);
      plan.total = plan.reserve;
      plan.sampleBytes = s.info.bitsPerSample / 8u;
      return true;
    }
    bool begin(const RamPlan&) override {
      Mp3Source& s = source_;
      sourceBytes_.reset(new (std::nothrow) std::uint8_t[chunk_]);
      dest_.reset(new (std::nothrow) std::uint8_t[destBytes_]);
      if (!sourceBytes_ || !dest_) {
        s.reportError(ErrorCodes::OutOfMemory);
        return false;
      }
      if (!s.file.seek(s.dataOffset + position_) || !stream_.open(s.sourceFormat, s.destFormat)) {
        s.reportError(DecoderFailed);
        return false;
      }
      return true;
    }
    RamPiece next(std::uint64_t) override {
      Mp3Source& s = source_;
      if (used_ >= remaining_) return RamPiece::none(RamPiece::Step::Ended);
      const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk_, remaining_ - used_));
      const std::uint64_t at = s.file.position();
      std::uint32_t took = 0;
      std::uint32_t produced = 0;
      if (s.file.read(sourceBytes_.get(), n) != n ||
          !stream_.convert(sourceBytes_.get(), n, dest_.get(), destBytes_, acm::ACM_STREAMCONVERTF_BLOCKALIGN, took,
                           produced)) {
        s.reportError(DecoderFailed);
        return RamPiece::none(RamPiece::Step::Failed);
      }
      // A partial frame at the end of the data: everything usable is in.
      if (took == 0) return RamPiece::none(RamPiece::Step::Ended);
      used_ += took;
      if (took < n && !s.file.seek(at + took)) {
        s.reportError(ErrorCodes::SeekFailed);
        return RamPiece::none(RamPiece::Step::Failed);
      }
      return {dest_.get(), produced, produced, used_ >= remaining_ ? RamPiece::Step::Last : RamPiece::Step::More};
    }

   private:
    Mp3Source& source_;
    std::uint32_t chunk_ = 0;
    std::uint32_t destBytes_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t remaining_ = 0;
    std::uint64_t used_ = 0;
    std::unique_ptr<std::uint8_t[]> sourceBytes_;
    std::unique_ptr<std::uint8_t[]> dest_;
    AcmStream stream_;
  };
  Reader reader(*this);
  return loadToRam(reader);
}
