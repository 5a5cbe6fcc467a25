// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/common/dsd/DsdBlockOutput.h"

#include <algorithm>

#include "plugins/common/dsd/DsdTransforms.h"
#include "samples/DopPacking.h"
#include "samples/DsdSilence.h"

namespace {
// True for the three DoP container widths, 16, 24 and 32 bits; any other PCM width is refused by
// createBufferData.
bool isDopWidth(int bits) { return bits == 16 || bits == 24 || bits == 32; }
}  // namespace

// Picks the delivery path from the requested format. 1-bit output without PCM goes native, and a
// DoP width with pcmOutput goes DoP. Anything else reports UnsupportedFormat and returns -1. The
// plane size argument is not used. The DoP path gets the container width in bytes, so 24 bits
// becomes 3.
int DsdBlockOutput::createBufferData(unsigned char** channelBuffers, int, int outChannels, int frameOffset,
                                     int frameCount, int outBits, bool pcmOutput) {
  const bool native = outBits == 1 && !pcmOutput;
  if (!native && !(isDopWidth(outBits) && pcmOutput)) {
    reportError(ErrorCodes::UnsupportedFormat);
    return -1;
  }
  // An empty or negative request, or a stream with no channels, yields 0 frames without an error.
  if (frameCount <= 0 || frameOffset < 0 || info.channels == 0) return 0;
  return native ? deliverNative(channelBuffers, outChannels, frameOffset, frameCount)
                : deliverDop(channelBuffers, outChannels, frameOffset, frameCount, outBits / 8);
}

// True while paused or while a seek is pending; both delivery paths then write silence instead of
// reading the ring.
bool DsdBlockOutput::silenceRequested() {
  if (isPaused()) return true;
  // Pending until the read thread has carried it out; its file work is not waited for.
  return seekRequested.load();
}

// Frame units are DSD samples, eight per byte, so offset and count are divided by 8 and any
// remainder is not delivered: frameCount 4100 gives 512 bytes and a return of 4096. The intro
// blank is counted here in bytes per channel and is written before any ring data.
int DsdBlockOutput::deliverNative(unsigned char** buffers, int outChannels, int frameOffset, int frameCount) {
  const int channels = info.channels;
  int startByte = frameOffset / 8;
  int bytes = frameCount / 8;
  if (silenceRequested()) {
    dsd::fillNativeSilence(buffers, channels, outChannels, startByte, bytes);
    return frameCount;
  }
  int delivered = 0;
  const std::int64_t pending = introBlank.load();
  if (pending > 0) {
    // When the blank covers the whole request, only silence goes out and the rest of the blank
    // waits for the next call.
    if (bytes <= pending) {
      dsd::fillNativeSilence(buffers, channels, outChannels, startByte, bytes);
      introBlank.store(pending - bytes);
      return bytes * 8;
    }
    // Otherwise the blank is used up first and ring data fills the bytes after it.
    const int blank = static_cast<int>(pending);
    dsd::fillNativeSilence(buffers, channels, outChannels, startByte, blank);
    introBlank.store(0);
    delivered = blank * 8;
    startByte += blank;
    bytes -= blank;
  }
  if (ring == nullptr) return 0;
  // A drained ring ends the track, and the caller gets finishTrack's result.
  if (ring->isDrained()) return finishTrack();
  // Data is still expected, so endReported is cleared before the wait.
  endReported = false;
  // The end can be marked between the drained test and this wait.
  if (ring->waitForData() == 2) return finishTrack();

  // One byte per channel per stream frame: 512 bytes in stereo asks the ring for 1024.
  const std::size_t wanted = static_cast<std::size_t>(bytes) * static_cast<std::size_t>(channels);
  std::uint8_t* stream = scratch(wanted);
  if (stream == nullptr) {
    reportError(ErrorCodes::OutOfMemory);
    return 0;
  }
  std::uint32_t got = 0;
  {
    // The ring lock is held only for the copy out of the ring.
    std::lock_guard<PriorityMutex> guard(ring->lock());
    got = ring->read(stream, static_cast<std::uint32_t>(wanted));
  }
  // A partial stream frame at the very end is consumed but not written.
  const int frames = static_cast<int>(got / static_cast<std::uint32_t>(channels));
  dsd::spreadNative(stream, frames, channels, buffers, outChannels, startByte);
  // Progress counts every byte taken from the ring, including a dropped partial frame.
  reportPlayed(got, info.bytesPerSecond);
  return delivered + frames * 8;
}

// Frame units here are DoP frames, each carrying two stream bytes per channel; unlike the native
// path, the intro blank is counted in these frames.
int DsdBlockOutput::deliverDop(unsigned char** buffers, int outChannels, int frameOffset, int frameCount,
                               int bytesOut) {
  const int channels = info.channels;
  if (silenceRequested()) {
    // A pause keeps the carried bytes for the resume; a seek makes them stale.
    if (!isPaused()) dopCarry_.clear();
    dsd::fillDopSilence(buffers, channels, outChannels, frameOffset, frameCount, bytesOut);
    return frameCount;
  }
  int blanks = 0;
  const std::int64_t pending = introBlank.load();
  if (pending > 0) {
    if (frameCount <= pending) {
      dsd::fillDopSilence(buffers, channels, outChannels, frameOffset, frameCount, bytesOut);
      introBlank.store(pending - frameCount);
      return frameCount;
    }
    blanks = static_cast<int>(pending);
    dsd::fillDopSilence(buffers, channels, outChannels, frameOffset, blanks, bytesOut);
    introBlank.store(0);
  }
  if (ring == nullptr) return 0;
  if (ring->isDrained()) return finishTrack();
  endReported = false;
  // The end can be marked between the drained test and this wait.
  if (ring->waitForData() == 2) return finishTrack();

  // Two stream bytes per channel make one DoP frame, so stereo needs 4.
  const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
  // The carry is capped below one frame, so in stereo at most 3 bytes come before the new data.
  const std::size_t carried = std::min(dopCarry_.size(), frameBytes - 1);
  // On this path frameCount is above blanks, so room is at least one frame and always larger than
  // carried. In stereo, frameCount 100 with 10 blanks gives 360 bytes.
  const std::size_t room = static_cast<std::size_t>(frameCount - blanks) * frameBytes;
  std::uint8_t* stream = scratch(room);
  if (stream == nullptr) {
    reportError(ErrorCodes::OutOfMemory);
    return 0;
  }
  // Carried bytes go first so the stream stays in order across calls.
  std::copy_n(dopCarry_.begin(), carried, stream);
  std::uint32_t got = 0;
  {
    std::lock_guard<PriorityMutex> guard(ring->lock());
    got = ring->read(stream + carried, static_cast<std::uint32_t>(room - carried));
  }
  const std::size_t available = carried + got;
  // Only whole frames are packed: 3 carried plus 357 read makes 360 bytes, or 90 frames. 2 carried
  // plus 357 would give 89 frames with 3 bytes left over.
  const int frames = static_cast<int>(available / frameBytes);
  // Packing starts after the blank frames already written.
  dsd::packDop(stream, frames, channels, buffers, outChannels, frameOffset + blanks, bytesOut);
  const std::size_t used = static_cast<std::size_t>(frames) * frameBytes;
  // The leftover, always less than one frame, becomes the carry for the next call or for
  // takeDopCarry.
  dopCarry_.assign(stream + used, stream + available);
  // Progress counts only bytes newly read from the ring, because carried bytes were counted when
  // they were read.
  reportPlayed(got, info.bytesPerSecond);
  return blanks + frames;
}

// Hands over exactly one half frame when the carry is that size and out has room for it, and
// returns that byte count. In every other case it returns 0. The carry is emptied either way.
int DsdBlockOutput::takeDopCarry(std::uint8_t* out, int capacity) {
  // Only a whole half frame (one byte per channel) can continue elsewhere;
  // anything else is the ragged end of a broken file.
  const auto half = static_cast<std::size_t>(info.channels);
  int taken = 0;
  if (half > 0 && dopCarry_.size() == half && static_cast<std::size_t>(capacity) >= half) {
    std::copy(dopCarry_.begin(), dopCarry_.end(), out);
    taken = static_cast<int>(half);
  }
  dopCarry_.clear();
  return taken;
}

// Replaces the carry; a negative count leaves it empty.
void DsdBlockOutput::setDopCarry(const std::uint8_t* bytes, int count) {
  dopCarry_.assign(bytes, bytes + std::max(count, 0));
}

// Builds a Reader over this output's file and passes it to loadToRam, which calls its plan, begin
// and next.
bool DsdBlockOutput::loadDsdToRam(std::uint64_t unit, bool wholeUnits, std::size_t chunkBytes, StreamConvert convert) {
  // File bytes in, stream bytes to the store; progress and seconds count file
  // bytes, which pass at the same rate as stream bytes.
  class Reader final : public RamReader {
   public:
    // A unit of zero is treated as 1, which keeps the rounding in plan from dividing by zero.
    Reader(DsdBlockOutput& source, std::uint64_t unit, bool wholeUnits, std::size_t chunkBytes, StreamConvert convert)
        : source_(source),
          unit_(unit == 0 ? 1 : unit),
          wholeUnits_(wholeUnits),
          chunkBytes_(chunkBytes),
          convert_(convert) {}
    bool plan(RamPlan& plan) override {
      // Rounded up: the store never starts before the point asked for.
      const std::uint64_t asked = source_.dataPositionFor(source_.startFraction.load(), 1);
      // Rounds up to a multiple of unit and clamps to dataSize: with unit 8192, an asked position
      // of 10000 starts at 16384.
      plan.start = std::min((asked + unit_ - 1) / unit_ * unit_, source_.dataSize);
      const std::uint64_t remaining = source_.dataSize - plan.start;
      // With wholeUnits a trailing partial unit is dropped: 20000 remaining bytes with unit 8192
      // leaves 16384.
      plan.total = wholeUnits_ ? remaining - remaining % unit_ : remaining;
      // Reserving the file byte count is enough as long as convert writes no more bytes than it
      // reads.
      plan.reserve = plan.total;
      // Two bytes per channel per delivered frame: the store's seconds follow the DSD rate.
      plan.sampleBytes = 2;
      return true;
    }
    bool begin(const RamPlan& plan) override {
      // workBuffer is always needed; rawBuffer is needed only when a convert step reads into it
      // first.
      if (source_.workBuffer == nullptr || (convert_ != nullptr && source_.rawBuffer == nullptr)) {
        source_.reportError(ErrorCodes::OutOfMemory);
        return false;
      }
      if (!source_.file.seek(source_.dataOffset + plan.start)) {
        source_.reportError(ErrorCodes::SeekFailed);
        return false;
      }
      return true;
    }
    RamPiece next(std::uint64_t left) override {
      // A zero chunk ends the load; this happens when nothing is left or when chunkBytes is 0.
      const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunkBytes_, left));
      if (chunk == 0) return RamPiece::none(RamPiece::Step::Last);
      std::uint8_t* read = convert_ != nullptr ? source_.rawBuffer : source_.workBuffer;
      // A short read fails the whole load.
      if (source_.file.read(read, chunk) != chunk) {
        source_.reportError(ErrorCodes::ReadFailed);
        return RamPiece::none(RamPiece::Step::Failed);
      }
      const std::size_t produced =
          convert_ != nullptr ? convert_(read, chunk, source_.info.channels, chunk >= left, source_.workBuffer) : chunk;
      // Each piece reports the stream bytes produced and the file bytes consumed; it is marked
      // last when it takes everything left.
      return {source_.workBuffer, produced, chunk, chunk == left ? RamPiece::Step::Last : RamPiece::Step::More};
    }

   private:
    DsdBlockOutput& source_;
    std::uint64_t unit_;
    bool wholeUnits_;
    std::size_t chunkBytes_;
    StreamConvert convert_;
  };
  Reader reader(*this, unit, wholeUnits, chunkBytes, convert);
  return loadToRam(reader);
}
