// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/alac/AlacSource.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <string>

#include "contract/PluginType.h"
#include "framework/PluginMemObjContainer.h"
#include "plugins/alac/AlacDecoder.h"

namespace {

// One bound serves twice: it limits the raw packets read into rawBuffer, and it is the capacity
// passed to decode for workBuffer.
constexpr std::uint32_t kMaxPacketBytes = PluginMemObjContainer::kWorkBufferBytes;

}  // namespace

AlacSource::AlacSource() { setIdentity(ErrorSource::Alac, PluginType::Alac, "ALAC", "m4a"); }

AlacSource::~AlacSource() { stopThread(); }

bool AlacSource::checkExt(const char* extension) { return extensionIs(extension, ".m4a"); }

bool AlacSource::loadAudioInfo(const char* path, audioInfo_t& out, std::uint64_t& outOffset, std::uint64_t& outSize) {
  platform::File f;
  std::uint64_t size = 0;
  if (!openForParsing(path, f, size)) return false;
  // The codec is checked with a separate pass over the file by path before the full walk; any
  // other codec is reported as unsupported.
  if (!checkALACCodec(path)) {
    reportError(ErrorCodes::UnsupportedFormat);
    return false;
  }
  // The walk fills the packet tables, so whatever an earlier file left in them is cleared first.
  resetWalk();
  audioInfo_t found{};
  const bool walked = AnalyzeMP4FileFormat(&found, nullptr, f, size);
  if (walked && !packetsAreContiguous(f)) {
    // Packets elsewhere than end to end from the start of "mdat" would be
    // decoded from bytes that are not this track's.
    reportError(ErrorCodes::UnsupportedFormat);
    return false;
  }
  // info and the outputs are set even when the walk fails; only the return value tells the caller
  // whether they are usable.
  found.formatType = PluginType::Alac;
  found.frameRatio = 1;
  info = found;
  out = found;
  outOffset = mdatOffset;
  outSize = mdatSize;
  return walked;
}

bool AlacSource::loadAudioTagInfo(const char* path, audioTagInfo_t& out) {
  platform::File f;
  std::uint64_t size = 0;
  if (!openForParsing(path, f, size)) return false;
  // Only the tag record is filled; the packet tables of this object stay as they are.
  const std::uint64_t keepLength = fileLength;
  // A null info pointer makes the walk collect tags only, starting at offset 0 of the file at
  // depth 1.
  const bool walked = analizeChildBoxes(nullptr, &out, f, 0, size, 0, 1);
  // The walk overwrites fileLength, so the saved value is put back.
  fileLength = keepLength;
  return walked;
}

bool AlacSource::prePlaying() {
  // This becomes decode's maxFrames, so a packet that decodes to more than 4096 frames fails.
  framesPerPacket = 4096;
  decodeChannels = info.channels;
  // For example, stereo at 24 bits gives 2 * 3 = 6 bytes per frame.
  bytesPerFrame = info.channels * (info.bitsPerSample / 8u);
  return true;
}

std::uint32_t AlacSource::getReadSizeDataCount(std::uint64_t bytePosition) const {
  // frameTable may describe fewer packets than the size table lists.
  if (packetCount == 0 || frameTable.empty()) return 0;
  // The scan runs down from the last packet listed in both tables to the last one whose start
  // frame times bytesPerFrame is at or before the position. For example, with frameTable {0, 4096,
  // 8192}, 4 bytes per frame and position 20000: 32768 > 20000, then 16384 <= 20000 gives packet
  // 1. Packet 0 ends the scan in any case.
  std::uint64_t k = std::min<std::uint64_t>(packetCount - 1, frameTable.size() - 1);
  for (;; --k) {
    if (frameTable[k] * bytesPerFrame <= bytePosition || k == 0) return static_cast<std::uint32_t>(k);
  }
}

bool AlacSource::readPacketSize(std::uint32_t index, std::uint32_t& size) {
  std::uint8_t b[4];
  // Each size table entry is a 4-byte big-endian size, found at sizeTablePos + 4 * index.
  if (!file.seek(sizeTablePos + 4ull * index) || file.read(b, 4) != 4) return false;
  size = (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
         (static_cast<std::uint32_t>(b[2]) << 8) | b[3];
  return true;
}

bool AlacSource::positionOnPacket(std::uint32_t target) {
  if (!file.seek(sizeTablePos)) return false;
  // A packet's file offset is the start of "mdat" plus the sizes of all packets before it, which
  // holds only because loadAudioInfo checked that packets lie end to end. The cost grows with
  // target.
  filePos = mdatOffset;
  for (std::uint32_t i = 0; i < target; ++i) {
    std::uint8_t b[4];
    if (file.read(b, 4) != 4) return false;
    filePos += (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
               (static_cast<std::uint32_t>(b[2]) << 8) | b[3];
  }
  // With target equal to packetCount, filePos ends past the last packet and the read loops find no
  // packet left.
  packetIndex = target;
  return true;
}

bool AlacSource::readCookie(std::vector<std::uint8_t>& cookie) {
  try {
    // A failed resize becomes false, which the callers report as out of memory.
    cookie.resize(cookieSize);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return file.seek(cookiePos) && file.read(cookie.data(), cookie.size()) == cookie.size();
}

bool AlacSource::seekProcessing(std::uint64_t& newPosition, std::uint64_t) {
  // seekLock guards seekRequested and seekFraction against the thread that requests the seek.
  std::lock_guard<std::mutex> guard(seekLock);
  newPosition = 0;
  if (!seekRequested) return false;
  startFraction.store(seekFraction);
  // For example, totalBytes 1000000 at fraction 0.25 gives newPosition 250000; the ring reset then
  // drops PCM buffered from the old position.
  newPosition = static_cast<std::uint64_t>(static_cast<double>(totalBytes) * seekFraction);
  startOffsetBytes.store(newPosition);
  if (ring != nullptr) ring->reset();
  seekRequested = false;
  return true;
}

bool AlacSource::readAudioData() {
  if (!beginRead()) return false;
  std::vector<std::uint8_t> cookie;
  if (!readCookie(cookie)) {
    reportError(ErrorCodes::OutOfMemory);
    sendEvent(0, RamLoadStopped);
    ring->markEnd();
    return false;
  }
  AlacDecoder decoder;
  if (decoder.init(cookie.data(), cookie.size(), decodeChannels, info.bitsPerSample) != 0) {
    reportError(DecodeFailed);
    ring->markEnd();
    return false;
  }
  const std::uint64_t align = info.blockAlign != 0 ? info.blockAlign : 1;
  // The start is rounded down to a multiple of blockAlign: 100003 with blockAlign 6 gives 100002.
  const std::uint64_t pos =
      static_cast<std::uint64_t>(static_cast<double>(totalBytes) * startFraction.load()) / align * align;
  startOffsetBytes.store(pos);
  // A start at or past the end positions on packetCount, so the loop goes straight to endOfData.
  if (!positionOnPacket(pos >= totalBytes ? packetCount : getReadSizeDataCount(pos))) {
    reportError(ErrorCodes::SeekFailed);
    ring->markEnd();
    return false;
  }
  bool ok = true;
  for (;;) {
    const int state = readState();
    // State 2 leaves the loop; state 1 polls again without reading.
    if (state == 2) break;
    if (state == 1) continue;
    std::uint64_t newPos = 0;
    if (takeSeek(newPos, 0)) {
      // A target past the end has no packet to restart at: the track ends there.
      if (!positionOnPacket(newPos >= totalBytes ? packetCount : getReadSizeDataCount(newPos))) {
        reportError(ErrorCodes::SeekFailed);
        ring->markEnd();
        ok = false;
        break;
      }
    }
    if (packetIndex >= packetCount || rangeDone()) {
      // After endOfData the loop keeps polling instead of leaving, so a later seek can resume
      // reading or the state can end the loop.
      endOfData();
      continue;
    }
    std::uint32_t size = 0;
    if (!readPacketSize(packetIndex, size)) {
      reportError(ErrorCodes::SeekFailed);
      ok = false;
      break;
    }
    // This stops a packet larger than rawBuffer from being read into it.
    if (size > kMaxPacketBytes) {
      reportError(ErrorCodes::OutOfMemory);
      ok = false;
      break;
    }
    if (!file.seek(filePos) || file.read(rawBuffer, size) != size) {
      reportError(ErrorCodes::SeekFailed);
      ok = false;
      break;
    }
    // filePos advances past this packet before decoding, so the next pass reads the packet that
    // follows.
    filePos += size;
    unsigned frames = 0;
    if (decoder.decode(rawBuffer, size, workBuffer, kMaxPacketBytes, framesPerPacket, frames) != 0) {
      reportError(DecodeFailed);
      ok = false;
      break;
    }
    const auto bytes = static_cast<std::uint32_t>(frames * bytesPerFrame);
    // A refused put ends the loop with ok still true, so that stop is not reported as an error.
    if (!putDecoded(workBuffer, bytes)) break;
    ++packetIndex;
  }
  ring->markEnd();
  return ok;
}

bool AlacSource::readAudioDataUseRAM() {
  // Packet by packet from the one holding the start; the store is sized for the whole track.
  class Reader final : public RamReader {
   public:
    explicit Reader(AlacSource& source) : source_(source) {}
    bool plan(RamPlan& plan) override {
      AlacSource& s = source_;
      const std::uint64_t align = static_cast<std::uint64_t>(s.info.blockAlign) * s.info.channels;
      std::uint64_t pos = static_cast<std::uint64_t>(static_cast<double>(s.totalBytes) * s.startFraction.load());
      // This start is rounded up to a multiple of blockAlign * channels: with blockAlign 4 and 2
      // channels, 1001 becomes 1008.
      if (align != 0) pos = (pos + align - 1) / align * align;
      plan.start = pos;
      // The store is reserved for the whole track, whatever the start.
      plan.reserve = s.totalBytes;
      plan.total = s.totalBytes;
      plan.sampleBytes = s.info.bitsPerSample / 8u;
      return true;
    }
    bool begin(const RamPlan& plan) override {
      AlacSource& s = source_;
      if (s.workBuffer == nullptr || s.rawBuffer == nullptr) {
        s.reportError(ErrorCodes::OutOfMemory);
        return false;
      }
      // Positioning happens before readCookie moves the file; this is harmless because each packet
      // read seeks to filePos first.
      const bool positioned =
          s.positionOnPacket(plan.start >= s.totalBytes ? s.packetCount : s.getReadSizeDataCount(plan.start));
      std::vector<std::uint8_t> cookie;
      if (!s.readCookie(cookie)) {
        s.reportError(ErrorCodes::OutOfMemory);
        return false;
      }
      if (!positioned || decoder_.init(cookie.data(), cookie.size(), s.decodeChannels, s.info.bitsPerSample) != 0) {
        // A positioning failure is reported as a seek failure even when init was never tried.
        s.reportError(positioned ? DecodeFailed : ErrorCodes::SeekFailed);
        return false;
      }
      return true;
    }
    RamPiece next(std::uint64_t) override {
      AlacSource& s = source_;
      if (s.packetIndex >= s.packetCount) return RamPiece::none(RamPiece::Step::Ended);
      std::uint32_t size = 0;
      if (!s.readPacketSize(s.packetIndex, size) || size > kMaxPacketBytes || !s.file.seek(s.filePos) ||
          s.file.read(s.rawBuffer, size) != size) {
        // When readPacketSize fails, size is still 0, so the error reported is a seek failure.
        s.reportError(size > kMaxPacketBytes ? ErrorCodes::OutOfMemory : ErrorCodes::SeekFailed);
        return RamPiece::none(RamPiece::Step::Failed);
      }
      s.filePos += size;
      unsigned frames = 0;
      if (decoder_.decode(s.rawBuffer, size, s.workBuffer, kMaxPacketBytes, s.framesPerPacket, frames) != 0) {
        s.reportError(DecodeFailed);
        return RamPiece::none(RamPiece::Step::Failed);
      }
      ++s.packetIndex;
      const std::size_t bytes = static_cast<std::size_t>(frames) * s.bytesPerFrame;
      // The piece that consumes the final packet is marked Last, and the call after it returns
      // Ended.
      return {s.workBuffer, bytes, bytes, s.packetIndex >= s.packetCount ? RamPiece::Step::Last : RamPiece::Step::More};
    }

   private:
    AlacSource& source_;
    AlacDecoder decoder_;
  };
  Reader reader(*this);
  return loadToRam(reader);
}
