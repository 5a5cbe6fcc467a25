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
#include "platform/mp3/Mp3FrameScan.h"

namespace {

// An open codec stream, closed when it goes.
class AcmStream {
 public:
  // Closes only when a handle was set by a successful open.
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
    // Once prepared, the header is unprepared even after a failed conversion, and used and
    // produced are read from it either way.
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

// The worker thread is stopped before any member is destroyed.
Mp3Source::~Mp3Source() { stopThread(); }

bool Mp3Source::checkExt(const char* extension) { return extensionIs(extension, ".mp3"); }

// Moves the read position to a fraction of the stream and records it in startFraction and
// startOffsetBytes. Without a trim, the byte offset is interpolated between the neighbouring
// whole-percent table points: for 0.256 these are 0.25 and 0.26, and the offset is a + 0.6 * (b -
// a). position receives the offset within the data, and the ring is emptied.
bool Mp3Source::seek(std::uint64_t& position, double ratio) {
  startFraction.store(ratio);
  if (trim_.on) return seekTrimmed(position, ratio);
  // Untrimmed, keep() passes every byte, so this only resets its bookkeeping.
  decoded_ = 0;
  keepFrom_ = 0;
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
  // PCM bytes before the start point, e.g. 44100 Hz * 2 bytes * 2 channels * 250 s * 0.5 =
  // 22,050,000.
  startOffsetBytes.store(static_cast<std::uint64_t>(static_cast<double>(info.sampleRate) * (info.bitsPerSample / 8) *
                                                    info.channels * info.duration * ratio));
  if (ring != nullptr) ring->reset();
  position = offset;
  return true;
}

// Seeks by sample inside the trimmed range. Decoding starts kPrimeFrames frames before the frame
// holding the target. decoded_ counts samples from that earlier frame and keepFrom_ marks the
// target, so keep() drops everything in between. With 1152 samples per frame, trim_.begin 1105 and
// target 100000, the target frame is 101105 / 1152 = 87.
bool Mp3Source::seekTrimmed(std::uint64_t& position, double ratio) {
  const std::uint64_t length = trim_.end - trim_.begin;
  const auto target = std::min(
      length, static_cast<std::uint64_t>(std::llround(std::clamp(ratio, 0.0, 1.0) * static_cast<double>(length))));
  const std::uint64_t frame = (trim_.begin + target) / samplesPerFrame_;
  const std::uint64_t first = frame > kPrimeFrames ? frame - kPrimeFrames : 0;
  std::uint64_t offset = 0;
  // The byte offset of the starting frame comes from frameOffset, which walks the frame headers.
  if (!file.isOpen() || !frameOffset(first, offset) || !file.seek(dataOffset + offset)) {
    reportError(ErrorCodes::SeekFailed);
    return false;
  }
  decoded_ = first * samplesPerFrame_;
  keepFrom_ = trim_.begin + target;
  startOffsetBytes.store(target * info.channels * (info.bitsPerSample / 8u));
  if (ring != nullptr) ring->reset();
  position = offset;
  return true;
}

// Byte offset, within the data, of the Layer III frame numbered index, counting only frames at the
// stream's sample rate; index 0 gives 0. The data are read in 64 KiB windows, refilled whenever
// the next four header bytes are not all inside one. The result is capped at dataSize, and false
// means only a failed seek or read.
bool Mp3Source::frameOffset(std::uint64_t index, std::uint64_t& offset) {
  constexpr std::size_t kWindow = 1 << 16;
  std::vector<std::uint8_t> window(kWindow);
  std::uint64_t windowAt = 0;
  std::size_t windowBytes = 0;
  std::uint64_t at = 0;
  for (std::uint64_t found = 0; found < index && at + 4 <= dataSize;) {
    if (at < windowAt || at + 4 > windowAt + windowBytes) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, dataSize - at));
      if (!file.seek(dataOffset + at) || file.read(window.data(), n) != n) return false;
      windowAt = at;
      windowBytes = n;
    }
    acm::FrameHeader h;
    if (!acm::parseFrameHeader(window.data() + (at - windowAt), h)) {
      ++at;  // the codec passes over junk byte by byte too
      continue;
    }
    // Frames of another kind are skipped by the codec without output.
    // The rate alone tells MPEG-1, 2 and 2.5 apart.
    if (h.layer == 3 && static_cast<std::uint32_t>(h.sampleRate) == info.sampleRate) ++found;
    // Counted or not, a parsed frame is stepped over whole.
    at += h.length;
  }
  offset = std::min(at, dataSize);
  return true;
}

// Picks, from `bytes` of decoder output, the part inside the trim. decoded_ counts the sample
// frames output so far and advances past this block, which is cut to [keepFrom_, trim_.end). E.g.
// with 4-byte frames, decoded_ 1000 and 4608 bytes, the block covers 1000 to 2152; keepFrom_ 1105
// then keeps 1047 frames, 4188 bytes starting at byte 420.
void Mp3Source::keep(std::uint32_t bytes, std::uint32_t& from, std::uint32_t& count) {
  from = 0;
  count = bytes;
  if (!trim_.on) return;
  const std::uint32_t frameBytes = info.channels * (info.bitsPerSample / 8u);
  const std::uint64_t start = decoded_;
  const std::uint64_t end = start + bytes / frameBytes;
  decoded_ = end;
  const std::uint64_t lo = std::max(start, keepFrom_);
  const std::uint64_t hi = std::min(end, trim_.end);
  count = hi > lo ? static_cast<std::uint32_t>((hi - lo) * frameBytes) : 0;
  from = count != 0 ? static_cast<std::uint32_t>((lo - start) * frameBytes) : 0;
}

// Applies a pending seek under seekLock. seekRequested is cleared only after the seek succeeds, so
// a failed seek stays pending and false is returned.
bool Mp3Source::seekProcessing(std::uint64_t& newPosition, std::uint64_t) {
  std::lock_guard<std::mutex> guard(seekLock);
  newPosition = 0;
  if (!seekRequested) return false;
  if (!seek(newPosition, seekFraction)) return false;
  seekRequested = false;
  return true;
}

// Opens a throwaway stream only to learn how many PCM bytes `chunk` source bytes can yield.
bool Mp3Source::destinationSize(std::uint32_t chunk, std::uint32_t& size) {
  AcmStream probe;
  return probe.open(sourceFormat, destFormat) &&
         acm::acmStreamSize(probe.handle(), chunk, &size, acm::ACM_STREAMSIZEF_SOURCE) == acm::kOk;
}

// Streaming decode loop: each pass reads a second of source bytes at dataOffset + position,
// converts them and hands the trimmed output to the ring. position advances only by the bytes the
// codec used, so a frame cut at the chunk end is read again on the next pass. Every exit marks the
// ring's end.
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
  // Starts wherever startFraction was last set.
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
    // State 2 leaves the loop; state 1 only repeats it.
    if (state == 2) break;
    if (state == 1) continue;
    std::uint64_t newPosition = 0;
    if (takeSeek(newPosition, 0)) {
      position = newPosition;
      // After a seek the codec is restarted with the START flag, as on the first pass.
      first = true;
    }
    // At the end the loop does not exit; it calls endOfData and keeps polling, so a later seek can
    // move position back into the data.
    if (position >= dataSize || trimmedEnd() || rangeDone()) {
      endOfData();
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
    std::uint32_t from = 0;
    std::uint32_t kept = 0;
    keep(produced, from, kept);
    // A refused hand-over ends the loop without marking a failure.
    if (!putDecoded(rawBuffer + from, kept)) break;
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
    // Sizes the chunk and the output, seeks to startFraction, and estimates the whole output as
    // one second of PCM times the duration. That estimate serves as both the reservation and the
    // total.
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
      // The file is positioned once here; next() reads on sequentially from file.position().
      if (!s.file.seek(s.dataOffset + position_) || !stream_.open(s.sourceFormat, s.destFormat)) {
        s.reportError(DecoderFailed);
        return false;
      }
      return true;
    }
    RamPiece next(std::uint64_t) override {
      Mp3Source& s = source_;
      if (used_ >= remaining_ || s.trimmedEnd()) return RamPiece::none(RamPiece::Step::Ended);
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
      // When the codec used only part of the chunk, the file steps back to just after the used
      // bytes so the rest is read again.
      if (took < n && !s.file.seek(at + took)) {
        s.reportError(ErrorCodes::SeekFailed);
        return RamPiece::none(RamPiece::Step::Failed);
      }
      std::uint32_t from = 0;
      std::uint32_t kept = 0;
      s.keep(produced, from, kept);
      const bool last = used_ >= remaining_ || s.trimmedEnd();
      // The third value is everything produced; the second is only what survives the trim.
      return {dest_.get() + from, kept, produced, last ? RamPiece::Step::Last : RamPiece::Step::More};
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
