// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/av/AvSource.h"

#include <algorithm>
#include <string>

#include "contract/PluginType.h"
#include "framework/PluginMemObjContainer.h"
#include "plugins/av/AvStream.h"
#include "plugins/av/Mp4TextTags.h"
#include "plugins/common/id3v2/ApeTag.h"

// Adapts AvStream to the host's AudioBase interface. It answers which extensions it takes,
// describes a file's decoded PCM, merges tags from several readers, and streams or loads the
// samples. Each public entry opens its own AvStream through openStream, which turns a failed open
// into one reported error. readAudioData runs the ring-buffer loop and publishes its decoder in
// stream_, so seekProcessing, which the loop calls under seekLock, can reposition it. stream_ is
// cleared under that same lock before the local decoder is destroyed. readAudioDataUseRAM instead
// feeds a local Reader to loadToRam.
const char* const AvSource::kExtensions[] = {".m4a", ".m4b", ".mp4", ".aac", ".opus", ".ogg", ".oga", ".spx",
                                             ".wv",  ".ape", ".tta", ".mpc", ".wma",  ".asf", ".mka", ".webm",
                                             ".ac3", ".dts", ".tak", ".caf", ".w64",  ".au",  nullptr};

// The description's extension list matches kExtensions without the dots, so adding a format means
// changing both.
AvSource::AvSource() {
  setIdentity(ErrorSource::Av, PluginType::Av, "General (libavformat)",
              "m4a;m4b;mp4;aac;opus;ogg;oga;spx;wv;ape;tta;mpc;wma;asf;mka;webm;ac3;dts;tak;caf;w64;au");
}

// readAudioData uses this object's members, so the read thread is stopped before they go away.
AvSource::~AvSource() { stopThread(); }

// Walks kExtensions up to its nullptr end; how names are compared is left to extensionIs.
bool AvSource::checkExt(const char* extension) {
  for (const char* const* e = kExtensions; *e != nullptr; ++e) {
    if (extensionIs(extension, *e)) return true;
  }
  return false;
}

// A null path is opened as an empty string. Ok is the only status that returns true; NoLibrary and
// NotOurs each report their own error, and Failed falls through to CodecFailed.
bool AvSource::openStream(AvStream& stream, const char* path, bool wantTags) {
  switch (stream.open(path != nullptr ? path : "", trimEncoderDelay(), wantTags)) {
    case AvStream::Status::Ok: return true;
    case AvStream::Status::NoLibrary: reportError(AvErrors::LibraryMissing); return false;
    case AvStream::Status::NotOurs: reportError(AvErrors::NotAudio); return false;
    case AvStream::Status::Failed: break;
  }
  reportError(AvErrors::CodecFailed);
  return false;
}

bool AvSource::loadAudioInfo(const char* path, audioInfo_t& out, std::uint64_t& outOffset, std::uint64_t& outSize) {
  platform::File f;
  std::uint64_t size = 0;
  if (!openForParsing(path, f, size)) return false;
  AvStream stream;
  if (!openStream(stream, path, false)) return false;
  // Without a length neither the position nor a RAM load can be planned.
  if (stream.totalFrames() == 0 || stream.totalFrames() > UINT32_MAX || stream.channels() > UINT16_MAX / 4) {
    reportError(ErrorCodes::UnsupportedFormat);
    return false;
  }
  audioInfo_t found{};
  found.formatType = PluginType::Av;
  // The check above keeps these casts exact. At most 16383 channels of at most 32 bits gives a
  // blockAlign of at most 65532, and the frame count fits sampleCount's 32 bits.
  found.channels = static_cast<std::uint16_t>(stream.channels());
  found.sampleCount = static_cast<std::uint32_t>(stream.totalFrames());
  found.sampleRate = stream.sampleRate();
  found.bitsPerSample = static_cast<std::uint16_t>(stream.bits());
  // Example: 2 channels of 24-bit samples at 44100 Hz give blockAlign 6 and bytesPerSecond 264600;
  // with no container bit rate, bitRate becomes 2116800.
  found.blockAlign = static_cast<std::uint16_t>(found.channels * found.bitsPerSample / 8);
  found.bytesPerSecond = found.sampleRate * found.blockAlign;
  found.bitRate = stream.bitRate() != 0 ? stream.bitRate() : found.bytesPerSecond * 8;
  // sampleRate is never 0 here, because openCodec refuses such a stream.
  found.duration = static_cast<double>(stream.totalFrames()) / static_cast<double>(stream.sampleRate());
  found.frameRatio = 1;
  out = found;
  outOffset = 0;
  // For a lossy stream this length rests on an estimate, so decoding may end before outSize bytes;
  // the RAM reader takes a short stream as the whole track.
  outSize = stream.totalFrames() * found.blockAlign;
  return true;
}

bool AvSource::loadAudioTagInfo(const char* path, audioTagInfo_t& out) {
  AvStream stream;
  if (!openStream(stream, path, true)) return false;
  // An APEv2 tag (WavPack, Monkey's Audio, TTA, Musepack) is read here: the
  // library keeps only the first of several values. The container's text
  // fills the rest; both are UTF-8 already.
  // The same for MP4's several "data" boxes under one item.
  audioTagInfo_t found = mp4TextTags(path);
  platform::File f;
  if (f.open(path)) tags::readApeTag(f, f.size(), found);
  // The library's tags are the base; wantTags was true, so the stream read them.
  out = stream.tags();
  // Only these nine fields can be replaced; a non-empty value from the MP4 or APE readers wins
  // over the library's value.
  for (auto member : {&audioTagInfo_t::title, &audioTagInfo_t::artist, &audioTagInfo_t::album,
                      &audioTagInfo_t::albumArtist, &audioTagInfo_t::trackNumber, &audioTagInfo_t::discNumber,
                      &audioTagInfo_t::date, &audioTagInfo_t::genre, &audioTagInfo_t::composer}) {
    if (!(found.*member).empty()) out.*member = found.*member;
  }
  return true;
}

bool AvSource::readAudioData() {
  if (!beginRead()) return false;
  AvStream stream;
  // The file is opened again here, so its sample width and channel count must still match what
  // loadAudioInfo described, or the ring's byte layout would be wrong.
  if (!openStream(stream, filePath.c_str(), false) || stream.bits() != info.bitsPerSample ||
      stream.channels() != info.channels) {
    // An open that fails before the codec is set up leaves channels at 0 and has already reported
    // its own error.
    if (stream.channels() != 0) reportError(ErrorCodes::InvalidHeader);
    ring->markEnd();
    return false;
  }
  const std::uint64_t frameBytes = info.blockAlign;
  // pos is a byte offset into the decoded PCM. dataPositionFor gets the frame size as its
  // alignment, and pos / frameBytes turns it back into a frame.
  std::uint64_t pos = dataPositionFor(startFraction.load(), frameBytes);
  startOffsetBytes.store(pos);
  // A start at 0 needs no seek. A start at or past dataSize skips the seek, and the loop ends the
  // track at once.
  if (pos != 0 && pos < dataSize && !stream.seekToFrame(pos / frameBytes)) {
    reportError(ErrorCodes::SeekFailed);
    ring->markEnd();
    return false;
  }
  // This points at a local, so it is cleared under seekLock before the function returns.
  stream_ = &stream;
  bool ended = pos >= dataSize;
  bool damageReported = false;
  bool ok = true;
  std::size_t sent = 0;  // bytes of stream.pcm() already in the ring
  for (;;) {
    // State 2 ends the loop and state 1 loops back without doing anything; any other value runs
    // one step.
    const int state = readState();
    if (state == 2) break;
    if (state == 1) continue;
    std::uint64_t newPos = 0;
    // After a seek the ring was reset and the decoder moved or emptied, so whatever was left
    // unsent is forgotten and sent starts again at 0.
    if (seekProcessing(newPos, frameBytes)) {
      pos = newPos;
      startOffsetBytes.store(newPos);
      ended = pos >= dataSize;
      sent = 0;
    }
    std::vector<std::uint8_t>& pcm = stream.pcm();
    // Pending PCM goes into the ring in pieces of at most kWorkBufferBytes; a waitForSpace result
    // of 1 leaves the loop.
    if (sent < pcm.size()) {
      const auto n =
          static_cast<std::uint32_t>(std::min<std::size_t>(pcm.size() - sent, PluginMemObjContainer::kWorkBufferBytes));
      if (ring->waitForSpace(n) == 1) break;
      ring->write(pcm.data() + sent, n);
      sent += n;
      continue;
    }
    // The buffer is emptied only after all of it is in the ring. decodeNext then appends one
    // frame, so pcm() holds at most one decoded frame while it waits.
    pcm.clear();
    sent = 0;
    // At the end the loop keeps running rather than leaving, so a later seek can start decoding
    // again.
    if (ended || stream.atEnd()) {
      endOfData();
      continue;
    }
    if (!stream.decodeNext()) {
      reportError(AvErrors::DecodeFailed);
      ok = false;
      break;
    }
    // Each damaged packet is skipped, but the error is reported only once per read.
    if (stream.takeDamage() && !damageReported) {
      reportError(AvErrors::DamagedPacket);
      damageReported = true;
    }
  }
  {
    // seekProcessing uses stream_ while holding this lock, so clearing it here keeps
    // seekProcessing from reaching the destroyed decoder.
    std::lock_guard<std::mutex> guard(seekLock);
    stream_ = nullptr;
  }
  // Every exit from the loop, a decode failure included, marks the end of the ring.
  ring->markEnd();
  return ok;
}

bool AvSource::seekProcessing(std::uint64_t& newPosition, std::uint64_t alignment) {
  std::lock_guard<std::mutex> guard(seekLock);
  // With no seek pending, newPosition stays 0 and the result is false.
  newPosition = 0;
  if (!seekRequested) return false;
  std::uint64_t target = dataPositionFor(seekFraction, alignment);
  if (stream_ != nullptr) {
    // Example: a target of 1200 bytes with 6-byte frames seeks to frame 200. A target at or past
    // the end only drops the buffered PCM; the caller then sees pos >= dataSize and ends the
    // track.
    if (target < dataSize && alignment != 0) {
      if (!stream_->seekToFrame(target / alignment)) {
        // Retrying a refused seek would spin; the track ends here instead.
        reportError(ErrorCodes::SeekFailed);
        target = dataSize;
      }
    } else {
      stream_->pcm().clear();
    }
  }
  // The ring is reset only after the decoder has moved, so no audio from before the seek reaches
  // it.
  if (ring != nullptr) ring->reset();
  newPosition = target;
  seekRequested = false;
  return true;
}

bool AvSource::readAudioDataUseRAM() {
  // Reader gives loadToRam a plan, then an opened decoder, then pieces of decoded PCM. Its stream_
  // is its own and is never published to seekProcessing.
  class Reader final : public RamReader {
   public:
    explicit Reader(AvSource& source) : source_(source) {}
    bool plan(RamPlan& plan) override {
      const std::uint64_t frameBytes = source_.info.blockAlign;
      // start is clamped to dataSize so reserve cannot wrap. Example: dataSize 6000 and a start of
      // 1200 give reserve and total 4800.
      plan.start = std::min(source_.dataPositionFor(source_.startFraction.load(), frameBytes), source_.dataSize);
      plan.reserve = source_.dataSize - plan.start;
      plan.total = plan.reserve;
      // 24-bit samples give sampleBytes 3.
      plan.sampleBytes = source_.info.bitsPerSample / 8u;
      return true;
    }
    bool begin(const RamPlan& plan) override {
      if (!source_.openStream(stream_, source_.filePath.c_str(), false)) return false;
      if (stream_.bits() != source_.info.bitsPerSample || stream_.channels() != source_.info.channels) {
        source_.reportError(ErrorCodes::InvalidHeader);
        return false;
      }
      const std::uint64_t frameBytes = source_.info.blockAlign;
      // When nothing is to be loaded, or the load starts at 0, no seek is made.
      if (plan.total != 0 && plan.start != 0 && frameBytes != 0 && !stream_.seekToFrame(plan.start / frameBytes)) {
        source_.reportError(ErrorCodes::SeekFailed);
        return false;
      }
      return true;
    }
    // left is what the store still expects. A piece is never longer than left, and a piece that
    // fills it is marked Last.
    RamPiece next(std::uint64_t left) override {
      std::vector<std::uint8_t>& pcm = stream_.pcm();
      // The piece handed out last is in the store by now; samples past the
      // announced length are dropped.
      if (handedOut_) pcm.clear();
      if (left == 0) return RamPiece::none(RamPiece::Step::Last);
      while (pcm.empty()) {
        // Fewer samples than announced (a lossy stream's estimate): what came is the track.
        if (stream_.atEnd()) return RamPiece::none(RamPiece::Step::Ended);
        if (!stream_.decodeNext()) {
          source_.reportError(AvErrors::DecodeFailed);
          return RamPiece::none(RamPiece::Step::Failed);
        }
      }
      // Example: 9000 decoded bytes with 4800 left give a 4800-byte Last piece; the other 4200 are
      // cleared on the next call.
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(pcm.size(), left));
      handedOut_ = true;
      return {pcm.data(), n, n, n == left ? RamPiece::Step::Last : RamPiece::Step::More};
    }

   private:
    AvSource& source_;
    AvStream stream_;
    // Set once the first piece is handed out, so every later call first clears the PCM that the
    // previous piece pointed into.
    bool handedOut_ = false;
  };
  Reader reader(*this);
  return loadToRam(reader);
}
