// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mp3/AcmCodec.h"

#include <mpg123.h>

#include <cstring>
#include <mutex>
#include <new>

#include "platform/mp3/Mp3FrameScan.h"

namespace acm {

namespace {

constexpr std::uint32_t kPrepared = 1;

bool validSource(const WAVEFORMATEX* source) {
  return source != nullptr && source->formatTag == WAVE_FORMAT_MPEGLAYER3 &&
         (source->channels == 1 || source->channels == 2) && source->samplesPerSec >= 8000 &&
         source->samplesPerSec <= 48000;
}

bool validDest(const WAVEFORMATEX* source, const WAVEFORMATEX* dest) {
  return dest != nullptr && dest->formatTag == WAVE_FORMAT_PCM && dest->bitsPerSample == 16 &&
         dest->channels == source->channels && dest->samplesPerSec == source->samplesPerSec;
}

void initLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

}  // namespace

class Stream {
 public:
  ~Stream() {
    if (handle_ != nullptr) mpg123_delete(handle_);
  }

  int open(const WAVEFORMATEX& source) {
    initLibrary();
    channels_ = source.channels;
    rate_ = source.samplesPerSec;
    // The block size of the stream's first frame tells how many frames a given
    // number of source bytes holds.
    const auto& mp3 = reinterpret_cast<const MPEGLAYER3WAVEFORMAT&>(source);
    blockSize_ = source.extraSize >= 12 && mp3.blockSize != 0 ? mp3.blockSize : 0;
    int err = MPG123_OK;
    handle_ = mpg123_new(nullptr, &err);
    if (handle_ == nullptr) return kNoMemory;
    // Whole frames are fed one at a time, so no read-ahead is needed for a
    // frame to come out, and no trimming or tag handling is wanted.
    mpg123_param(handle_, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_NO_READAHEAD, 0.0);
    mpg123_format_none(handle_);
    if (mpg123_format(handle_, static_cast<long>(rate_), channels_ == 1 ? MPG123_MONO : MPG123_STEREO,
                      MPG123_ENC_SIGNED_16) != MPG123_OK) {
      return kNotPossible;
    }
    return restart() ? kOk : kNotPossible;
  }

  bool restart() { return mpg123_open_feed(handle_) == MPG123_OK; }

  std::uint32_t frameBytes() const { return 1152u * channels_ * 2u; }

  std::uint32_t sizeFor(std::uint32_t input) const {
    // Smallest MPEG-1 Layer III frame at this rate when the block size is unknown.
    const std::uint32_t block = blockSize_ != 0 ? blockSize_ : 144u * 32000u / rate_;
    return (input / block + 2u) * frameBytes();
  }

  int convert(ACMSTREAMHEADER& h, std::uint32_t flags) {
    if (flags & ACM_STREAMCONVERTF_START) {
      // A new position in the stream: forget the previous frames' bit reservoir.
      if (!restart()) return kNotPossible;
    }
    h.sourceLengthUsed = 0;
    h.destLengthUsed = 0;
    std::size_t pos = 0;
    const std::size_t length = h.sourceLength;
    while (pos + 4 <= length) {
      FrameHeader fh;
      const std::uint8_t* p = h.source + pos;
      if (!parseFrameHeader(p, fh)) {
        ++pos;  // junk between frames is used up
        continue;
      }
      if (pos + fh.length > length) break;  // partial frame: left for the next call
      // Each rate belongs to one MPEG version, so the rate picks out this stream's frames.
      if (fh.layer != 3 || static_cast<std::uint32_t>(fh.sampleRate) != rate_) {
        pos += fh.length;  // not part of this stream
        continue;
      }
      if (h.destLengthUsed + frameBytes() > h.destLength) break;
      const int produced = decodeFrame(p, fh.length, h.dest + h.destLengthUsed, h.destLength - h.destLengthUsed);
      if (produced < 0) return kNotPossible;
      h.destLengthUsed += static_cast<std::uint32_t>(produced);
      pos += fh.length;
    }
    h.sourceLengthUsed = static_cast<std::uint32_t>(pos);
    return kOk;
  }

 private:
  // Feeds one whole frame and takes what it decodes to; -1 on a library failure.
  int decodeFrame(const std::uint8_t* frame, std::size_t length, std::uint8_t* dest, std::size_t room) {
    if (mpg123_feed(handle_, frame, length) != MPG123_OK) return -1;
    std::size_t total = 0;
    for (;;) {
      off_t num = 0;
      unsigned char* audio = nullptr;
      std::size_t bytes = 0;
      const int ret = mpg123_decode_frame(handle_, &num, &audio, &bytes);
      if (ret == MPG123_NEW_FORMAT) continue;
      if (ret == MPG123_NEED_MORE) return static_cast<int>(total);
      // A damaged frame is dropped; the stream goes on with the next one.
      if (ret != MPG123_OK) return static_cast<int>(total);
      if (bytes > room - total) return -1;
      std::memcpy(dest + total, audio, bytes);
      total += bytes;
    }
  }

  mpg123_handle* handle_ = nullptr;
  std::uint32_t channels_ = 0;
  std::uint32_t rate_ = 0;
  std::uint32_t blockSize_ = 0;
};

int acmFormatSuggest(void* driver, const WAVEFORMATEX* source, WAVEFORMATEX* dest, std::uint32_t destSize,
                     std::uint32_t flags) {
  if (driver != nullptr || dest == nullptr || destSize < 18) return kInvalidParam;
  if (!validSource(source)) return kNotPossible;
  if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && dest->formatTag != WAVE_FORMAT_PCM) return kNotPossible;
  dest->formatTag = WAVE_FORMAT_PCM;
  dest->channels = source->channels;
  dest->samplesPerSec = source->samplesPerSec;
  dest->bitsPerSample = 16;
  dest->blockAlign = static_cast<std::uint16_t>(source->channels * 2);
  dest->avgBytesPerSec = dest->samplesPerSec * dest->blockAlign;
  dest->extraSize = 0;
  return kOk;
}

int acmStreamOpen(HACMSTREAM* handle, void* driver, const WAVEFORMATEX* source, const WAVEFORMATEX* dest, void* filter,
                  std::uintptr_t, std::uintptr_t, std::uint32_t flags) {
  if (handle == nullptr || driver != nullptr || filter != nullptr || flags != 0) return kInvalidParam;
  *handle = nullptr;
  if (!validSource(source) || !validDest(source, dest)) return kNotPossible;
  auto* stream = new (std::nothrow) Stream();
  if (stream == nullptr) return kNoMemory;
  const int result = stream->open(*source);
  if (result != kOk) {
    delete stream;
    return result;
  }
  *handle = stream;
  return kOk;
}

int acmStreamSize(HACMSTREAM handle, std::uint32_t input, std::uint32_t* output, std::uint32_t flags) {
  if (handle == nullptr) return kInvalidHandle;
  if (output == nullptr) return kInvalidParam;
  if (flags != ACM_STREAMSIZEF_SOURCE) return kInvalidFlag;
  *output = handle->sizeFor(input);
  return kOk;
}

int acmStreamPrepareHeader(HACMSTREAM handle, ACMSTREAMHEADER* header, std::uint32_t) {
  if (handle == nullptr) return kInvalidHandle;
  if (header == nullptr || header->source == nullptr || header->dest == nullptr) return kInvalidParam;
  header->status = kPrepared;
  return kOk;
}

int acmStreamConvert(HACMSTREAM handle, ACMSTREAMHEADER* header, std::uint32_t flags) {
  if (handle == nullptr) return kInvalidHandle;
  if (header == nullptr) return kInvalidParam;
  if (header->status != kPrepared) return kUnprepared;
  if ((flags & ~(ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START)) != 0) return kInvalidFlag;
  return handle->convert(*header, flags);
}

int acmStreamUnprepareHeader(HACMSTREAM handle, ACMSTREAMHEADER* header, std::uint32_t) {
  if (handle == nullptr) return kInvalidHandle;
  if (header == nullptr) return kInvalidParam;
  if (header->status != kPrepared) return kUnprepared;
  header->status = 0;
  return kOk;
}

int acmStreamClose(HACMSTREAM handle, std::uint32_t) {
  if (handle == nullptr) return kInvalidHandle;
  delete handle;
  return kOk;
}

}  // namespace acm
