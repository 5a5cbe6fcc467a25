// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/flac/FlacSource.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "contract/PluginType.h"
#include "framework/PluginMemObjContainer.h"
#include "plugins/flac/FlacStream.h"

namespace {
// Shorter now than when it was opened: the file is being cut while it plays.
bool shrank(platform::File& file, std::uint64_t openedSize) { return file.isOpen() && file.size() < openedSize; }
}  // namespace

FlacSource::FlacSource() { setIdentity(ErrorSource::Flac, PluginType::Flac, "FLAC", "flac"); }

// The read thread calls this object's virtuals, so it is stopped before any part of the object is
// destroyed.
FlacSource::~FlacSource() { stopThread(); }

bool FlacSource::checkExt(const char* extension) { return extensionIs(extension, ".flac"); }

// Only the metadata pass runs, without tags. The described data are decoded PCM at offset 0. For
// example, 2 channels in a 16-bit container at 44,100 Hz with 441,000 samples give blockAlign 4,
// bytesPerSecond 176,400, bitRate 1,411,200, outSize 1,764,000 and a duration of 10 s.
bool FlacSource::loadAudioInfo(const char* path, audioInfo_t& out, std::uint64_t& outOffset, std::uint64_t& outSize) {
  platform::File f;
  std::uint64_t size = 0;
  if (!openForParsing(path, f, size)) return false;
  FlacStream stream;
  if (!stream.open(f, size, false)) {
    reportError(ErrorCodes::InvalidHeader);
    return false;
  }
  // Without a sample count neither the length nor a RAM load can be planned.
  if (stream.channels() == 0 || stream.sampleRate() == 0 || stream.totalSamples() == 0) {
    reportError(ErrorCodes::UnsupportedFormat);
    return false;
  }
  // Value-initialized, so any field not set below is zero, and out is assigned only after every
  // check has passed.
  audioInfo_t found{};
  found.formatType = PluginType::Flac;
  found.channels = static_cast<std::uint16_t>(stream.channels());
  found.sampleCount = static_cast<std::uint32_t>(stream.totalSamples());
  found.sampleRate = stream.sampleRate();
  found.bitsPerSample = static_cast<std::uint16_t>(stream.containerBits());
  found.blockAlign = static_cast<std::uint16_t>(found.channels * found.bitsPerSample / 8);
  found.bytesPerSecond = found.sampleRate * found.blockAlign;
  found.bitRate = found.bytesPerSecond * 8;
  found.duration = static_cast<double>(stream.totalSamples()) / static_cast<double>(stream.sampleRate());
  found.frameRatio = 1;
  out = found;
  outOffset = 0;
  outSize = stream.totalSamples() * found.blockAlign;
  return true;
}

// The stream is opened with tags wanted, so Vorbis comments are collected. Each non-empty field is
// converted to UTF-8; when there is no converter or the conversion fails, the raw text is copied.
// Fields empty in the file leave the matching field of out as it was.
bool FlacSource::loadAudioTagInfo(const char* path, audioTagInfo_t& out) {
  platform::File f;
  std::uint64_t size = 0;
  if (!openForParsing(path, f, size)) return false;
  FlacStream stream;
  if (!stream.open(f, size, true)) {
    reportError(ErrorCodes::InvalidHeader);
    return false;
  }
  const audioTagInfo_t& found = stream.tags();
  const std::pair<const std::string*, std::string*> fields[] = {{&found.title, &out.title},
                                                                {&found.artist, &out.artist},
                                                                {&found.album, &out.album},
                                                                {&found.albumArtist, &out.albumArtist},
                                                                {&found.trackNumber, &out.trackNumber},
                                                                {&found.discNumber, &out.discNumber},
                                                                {&found.date, &out.date},
                                                                {&found.genre, &out.genre},
                                                                {&found.composer, &out.composer}};
  for (const auto& [from, to] : fields) {
    if (from->empty()) continue;
    if (textConverter == nullptr || !textConverter->toUtf8(*to, from->data(), static_cast<int>(from->size()))) {
      *to = *from;
    }
  }
  return true;
}

// Byte positions in the read body are computed from info.blockAlign, so a file whose container
// width or channel count no longer matches the description is refused.
bool FlacSource::openStream(FlacStream& stream) {
  // The read body decodes the file openFile opened; its layout must be the described one.
  if (!stream.open(file, fileSize, false) || stream.containerBits() != info.bitsPerSample ||
      stream.channels() != info.channels) {
    reportError(ErrorCodes::InvalidHeader);
    return false;
  }
  return true;
}

// Each pass first hands over the decoded PCM that is not yet in the ring. Once that is drained,
// the pass decodes the next frame, or signals the end and keeps looping so a seek can restart
// playback. pos counts PCM bytes handed over, not file bytes.
bool FlacSource::readAudioData() {
  if (!beginRead()) return false;
  FlacStream stream;
  if (!openStream(stream)) {
    ring->markEnd();
    return false;
  }
  const std::uint64_t frameBytes = info.blockAlign;
  // The start byte is aligned to whole frames, so the sample index is exact. For example,
  // blockAlign 4 and pos 400,000 give sample 100,000. No seek is made at 0, where the decoder
  // already stands, or at or past the end.
  std::uint64_t pos = dataPositionFor(startFraction.load(), frameBytes);
  startOffsetBytes.store(pos);
  if (pos != 0 && pos < dataSize && !stream.seekToSample(pos / frameBytes)) {
    reportError(ErrorCodes::SeekFailed);
    ring->markEnd();
    return false;
  }
  // stream_ is set so that seekProcessing, called inside this loop, can move this decoder.
  stream_ = &stream;
  bool ended = pos >= dataSize;
  bool ok = true;
  std::size_t sent = 0;  // bytes of stream.pcm() already in the ring
  for (;;) {
    const int state = readState();
    if (state == 2) break;
    if (state == 1) continue;
    std::uint64_t newPos = 0;
    // After a seek, whatever pcm holds (what the decoder's seek produced, or nothing) is sent from
    // its first byte.
    if (seekProcessing(newPos, frameBytes)) {
      pos = newPos;
      startOffsetBytes.store(newPos);
      ended = pos >= dataSize;
      sent = 0;
    }
    std::vector<std::uint8_t>& pcm = stream.pcm();
    if (sent < pcm.size()) {
      // A frame can exceed a work buffer (65535 frames of 8 x 32 bits): hand it over in pieces.
      const auto n =
          static_cast<std::uint32_t>(std::min<std::size_t>(pcm.size() - sent, PluginMemObjContainer::kWorkBufferBytes));
      if (ring->waitForSpace(n) == 1) break;
      ring->write(pcm.data() + sent, n);
      sent += n;
      // pos grows by the bytes actually written, so it stays a PCM byte position that a later
      // missing-data report can subtract from dataSize.
      pos += n;
      continue;
    }
    // onWrite appends to pcm, so the buffer is emptied before the next decode.
    pcm.clear();
    sent = 0;
    if (ended || stream.atEnd()) {
      // Fewer samples than STREAMINFO announced: the file was cut short.
      if (!ended && pos < dataSize && info.sampleCount != 0) reportMissingData(dataSize - pos);
      ended = true;
      endOfData();
      continue;
    }
    if (!stream.decodeNext()) {
      // A frame cut in two by a file that shrank is the file's end, not damage.
      if (shrank(file, fileSize) && pos < dataSize && info.sampleCount != 0) {
        reportMissingData(dataSize - pos);
        ended = true;
        continue;
      }
      // Any other decode failure ends the read, and the call returns false.
      reportError(DecoderFailed);
      ok = false;
      break;
    }
    // Passing atEnd closes a damaged stretch still open at the stream's end, so its silence is
    // counted. Replacements are not reported while the file is shrinking.
    if (const auto replaced = stream.takeDamage(stream.atEnd()); replaced && !shrank(file, fileSize)) {
      reportReplacedData(*replaced);
    }
  }
  {
    // stream_ is cleared under seekLock, the lock seekProcessing holds while it uses stream_,
    // before the local decoder goes out of scope.
    std::lock_guard<std::mutex> guard(seekLock);
    stream_ = nullptr;
  }
  ring->markEnd();
  return ok;
}

// Returns true only when a seek was pending. The target comes from seekFraction, aligned to whole
// frames. Inside the data, the running decoder is moved to target / alignment; at or past the end,
// or with alignment 0, the pending PCM is cleared instead, so nothing from before the seek plays.
// The ring is reset so queued audio is dropped.
bool FlacSource::seekProcessing(std::uint64_t& newPosition, std::uint64_t alignment) {
  std::lock_guard<std::mutex> guard(seekLock);
  newPosition = 0;
  if (!seekRequested) return false;
  std::uint64_t target = dataPositionFor(seekFraction, alignment);
  if (stream_ != nullptr) {
    if (target < dataSize && alignment != 0) {
      if (!stream_->seekToSample(target / alignment)) {
        // Retrying a seek the decoder refused would spin; the track ends here instead.
        reportError(ErrorCodes::SeekFailed);
        target = dataSize;
      }
    } else {
      stream_->pcm().clear();
    }
  }
  if (ring != nullptr) ring->reset();
  newPosition = target;
  seekRequested = false;
  return true;
}

// The RAM path is driven through the Reader. plan sizes the store from the start position, begin
// opens and seeks the decoder, and next hands out decoded PCM until the announced byte count is
// reached.
bool FlacSource::readAudioDataUseRAM() {
  // The decoded PCM, frame by frame; the store holds what the header announced.
  class Reader final : public RamReader {
   public:
    explicit Reader(FlacSource& source) : source_(source) {}
    bool plan(RamPlan& plan) override {
      const std::uint64_t frameBytes = source_.info.blockAlign;
      plan.start = std::min(source_.dataPositionFor(source_.startFraction.load(), frameBytes), source_.dataSize);
      // Example: dataSize 1,764,000 with a start of 882,000 reserves 882,000 bytes.
      plan.reserve = source_.dataSize - plan.start;
      plan.total = plan.reserve;
      plan.sampleBytes = source_.info.bitsPerSample / 8u;
      return true;
    }
    bool begin(const RamPlan& plan) override {
      if (!source_.openStream(stream_)) return false;
      const std::uint64_t frameBytes = source_.info.blockAlign;
      // The seek is skipped when nothing is to be loaded, when loading starts at 0, or when
      // frameBytes is 0 and would divide by zero.
      if (plan.total != 0 && plan.start != 0 && frameBytes != 0 && !stream_.seekToSample(plan.start / frameBytes)) {
        source_.reportError(ErrorCodes::SeekFailed);
        return false;
      }
      return true;
    }
    RamPiece next(std::uint64_t left) override {
      std::vector<std::uint8_t>& pcm = stream_.pcm();
      // The piece handed out last is in the store by now; extra samples past
      // the announced end are dropped. A seek may have left the first samples.
      if (handedOut_) pcm.clear();
      if (left == 0) return RamPiece::none(RamPiece::Step::Last);
      while (pcm.empty()) {
        // Fewer samples than the header announced: what came plays, the rest
        // is reported missing.
        if (stream_.atEnd()) {
          if (source_.info.sampleCount != 0) source_.reportMissingData(left);
          return RamPiece::none(RamPiece::Step::Ended);
        }
        if (!stream_.decodeNext()) {
          if (shrank(source_.file, source_.fileSize) && source_.info.sampleCount != 0) {
            source_.reportMissingData(left);
            return RamPiece::none(RamPiece::Step::Ended);
          }
          source_.reportError(DecoderFailed);
          return RamPiece::none(RamPiece::Step::Failed);
        }
        if (const auto replaced = stream_.takeDamage(stream_.atEnd()); replaced) source_.reportReplacedData(*replaced);
      }
      // Example: a frame of 18,432 bytes with 10,000 left hands out 10,000 as Last; the other
      // 8,432 bytes are cleared on the next call.
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(pcm.size(), left));
      handedOut_ = true;
      return {pcm.data(), n, n, n == left ? RamPiece::Step::Last : RamPiece::Step::More};
    }

   private:
    FlacSource& source_;
    FlacStream stream_;
    // Stays false until the first piece is handed out, so samples that a seek in begin decoded
    // into pcm are kept.
    bool handedOut_ = false;
  };
  Reader reader(*this);
  return loadToRam(reader);
}
