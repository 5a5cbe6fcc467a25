// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/flac/FlacStream.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

// FLAC__stream_decoder_new gives null when it cannot allocate; open checks for this and the
// destructor skips the cleanup.
FlacStream::FlacStream() : decoder_(FLAC__stream_decoder_new()) {}

FlacStream::~FlacStream() {
  if (decoder_ != nullptr) {
    FLAC__stream_decoder_finish(decoder_);
    FLAC__stream_decoder_delete(decoder_);
  }
}

// Binds the file and its size, registers the callbacks and runs the decoder through all metadata
// blocks. The result is haveInfo_, so a stream without STREAMINFO is refused. decodeNext, atEnd
// and seekToSample use decoder_ without a null check and need a successful open first.
bool FlacStream::open(platform::File& file, std::uint64_t fileSize, bool wantTags) {
  if (decoder_ == nullptr) return false;
  file_ = &file;
  fileSize_ = fileSize;
  // The stream MD5 covers whole-file decodes only; seeking switches it off anyway.
  FLAC__stream_decoder_set_md5_checking(decoder_, false);
  // libFLAC passes STREAMINFO on by default; Vorbis comments reach onMetadata only when asked for
  // here.
  if (wantTags) FLAC__stream_decoder_set_metadata_respond(decoder_, FLAC__METADATA_TYPE_VORBIS_COMMENT);
  if (FLAC__stream_decoder_init_stream(decoder_, onRead, onSeek, onTell, onLength, onEof, onWrite, onMetadata, onError,
                                       this) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    return false;
  }
  if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder_)) return false;
  return haveInfo_;
}

bool FlacStream::decodeNext() {
  if (!FLAC__stream_decoder_process_single(decoder_)) return false;
  // badFrame_ is never cleared, so once onWrite has refused a frame, every later call returns
  // false.
  return !badFrame_;
}

bool FlacStream::atEnd() const {
  return FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_END_OF_STREAM;
}

// pcm_ is cleared first, so after a successful seek it holds only what the seek's own decoding
// wrote through onWrite.
bool FlacStream::seekToSample(std::uint64_t sample) {
  pcm_.clear();
  if (FLAC__stream_decoder_seek_absolute(decoder_, sample)) return !badFrame_;
  // A failed seek leaves the decoder unusable until it is flushed.
  pcm_.clear();
  FLAC__stream_decoder_flush(decoder_);
  return false;
}

// Returns the silent frame count of the closed stretches once, then resets it. For example, two
// silent frames of 4096 followed by a sounding frame give 8192.
std::optional<std::uint64_t> FlacStream::takeDamage(bool atEnd) {
  if (atEnd && damaged_) closeStretch();
  if (!stretchEnded_) return std::nullopt;
  stretchEnded_ = false;
  return std::exchange(endedFrames_, 0);
}

void FlacStream::closeStretch() {
  damaged_ = false;
  stretchEnded_ = true;
  // The count is added to, not replaced, so stretches closed between two takes are summed.
  endedFrames_ += std::exchange(silentFrames_, 0);
}

namespace {

// The container width fixed at compile time keeps the per-sample loop tight.
template <unsigned Bytes>
void interleaveAs(const FLAC__int32* const planes[], unsigned channels, unsigned frames, unsigned shift,
                  std::uint8_t* out) {
  for (unsigned i = 0; i < frames; ++i) {
    for (unsigned c = 0; c < channels; ++c) {
      // Casting to unsigned keeps the two's-complement bits, and the shift fills the container
      // from the top. A 20-bit sample 0x12345 in 3 bytes (shift 4) becomes 0x123450 and is written
      // as 50 34 12.
      const auto v = static_cast<std::uint32_t>(planes[c][i]) << shift;
      for (unsigned b = 0; b < Bytes; ++b) out[b] = static_cast<std::uint8_t>(v >> (8 * b));
      out += Bytes;
    }
  }
}

}  // namespace

void FlacStream::interleave(const FLAC__int32* const planes[], unsigned channels, unsigned frames, unsigned bits,
                            unsigned containerBytes, std::uint8_t* out) {
  // Example: 24-bit samples in a 4-byte container shift by 8. The default case takes any width
  // other than 2 or 3 as 4.
  const unsigned shift = containerBytes * 8 - bits;
  switch (containerBytes) {
    case 2: interleaveAs<2>(planes, channels, frames, shift, out); break;
    case 3: interleaveAs<3>(planes, channels, frames, shift, out); break;
    default: interleaveAs<4>(planes, channels, frames, shift, out); break;
  }
}

FLAC__StreamDecoderReadStatus FlacStream::onRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                 void* self) {
  auto* s = static_cast<FlacStream*>(self);
  // A request for zero bytes is aborted rather than answered with a zero-length read that would
  // look like end of stream.
  if (*bytes == 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
  *bytes = s->file_->read(buffer, *bytes);
  // A read that returns nothing is reported as end of stream.
  return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus FlacStream::onSeek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* self) {
  auto* s = static_cast<FlacStream*>(self);
  return s->file_->seek(offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus FlacStream::onTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* self) {
  *offset = static_cast<FlacStream*>(self)->file_->position();
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus FlacStream::onLength(const FLAC__StreamDecoder*, FLAC__uint64* length, void* self) {
  *length = static_cast<FlacStream*>(self)->fileSize_;
  return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool FlacStream::onEof(const FLAC__StreamDecoder*, void* self) {
  auto* s = static_cast<FlacStream*>(self);
  // End of file is judged against the size given to open as well.
  return s->file_->position() >= s->fileSize_;
}

FLAC__StreamDecoderWriteStatus FlacStream::onWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                   const FLAC__int32* const buffer[], void* self) {
  auto* s = static_cast<FlacStream*>(self);
  // A frame that changes the layout would shift every later sample.
  if (!s->haveInfo_ || frame->header.channels != s->channels_ || frame->header.bits_per_sample != s->sourceBits_) {
    s->badFrame_ = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  const unsigned containerBytes = containerBitsFor(s->sourceBits_) / 8;
  // Example: a blocksize of 4096 with 2 channels in 3-byte containers needs 24,576 bytes.
  const std::size_t bytes = static_cast<std::size_t>(frame->header.blocksize) * s->channels_ * containerBytes;
  // The new frame is appended after what pcm_ already holds, so samples still waiting to be handed
  // out are kept.
  const std::size_t at = s->pcm_.size();
  try {
    s->pcm_.resize(at + bytes);
  } catch (const std::bad_alloc&) {
    s->badFrame_ = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  interleave(buffer, s->channels_, frame->header.blocksize, s->sourceBits_, containerBytes, s->pcm_.data() + at);
  // After an error the decoder writes silence where the damaged frames were;
  // the first sounding frame ends the stretch.
  if (s->damaged_) {
    // Only the bytes of this frame are checked for silence.
    const bool silent = std::all_of(s->pcm_.begin() + static_cast<std::ptrdiff_t>(at), s->pcm_.end(),
                                    [](std::uint8_t b) { return b == 0; });
    if (silent) {
      s->silentFrames_ += frame->header.blocksize;
    } else {
      s->closeStretch();
    }
  }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FlacStream::onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self) {
  auto* s = static_cast<FlacStream*>(self);
  if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO) {
    const auto& si = metadata->data.stream_info;
    s->haveInfo_ = true;
    s->channels_ = si.channels;
    s->sampleRate_ = si.sample_rate;
    s->sourceBits_ = si.bits_per_sample;
    // A total_samples of 0 means FLAC does not know the length; loadAudioInfo refuses such
    // streams.
    s->totalSamples_ = si.total_samples;
  } else if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
    s->readComments(metadata->data.vorbis_comment);
  }
}

void FlacStream::onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self) {
  // Only the flag is set here; onWrite counts the silent frames that follow until a sounding frame
  // ends the stretch.
  static_cast<FlacStream*>(self)->damaged_ = true;
}

void FlacStream::readComments(const FLAC__StreamMetadata_VorbisComment& comments) {
  struct Field {
    const char* name;
    std::string* target;
  };
  // ALBUMARTIST and ALBUM ARTIST both feed albumArtist, so the values of both names are joined
  // there.
  const Field fields[] = {{"TITLE", &tags_.title},
                          {"ARTIST", &tags_.artist},
                          {"ALBUM", &tags_.album},
                          {"ALBUMARTIST", &tags_.albumArtist},
                          {"ALBUM ARTIST", &tags_.albumArtist},
                          {"TRACKNUMBER", &tags_.trackNumber},
                          {"DISCNUMBER", &tags_.discNumber},
                          {"DATE", &tags_.date},
                          {"GENRE", &tags_.genre},
                          {"COMPOSER", &tags_.composer}};
  for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
    const auto& entry = comments.comments[i];
    if (entry.entry == nullptr) continue;
    const char* text = reinterpret_cast<const char*>(entry.entry);
    const char* end = text + entry.length;
    const char* eq = std::find(text, end, '=');
    // Entries with no '=' or an empty value are skipped.
    if (eq == end || eq + 1 == end) continue;
    const auto nameLength = static_cast<std::size_t>(eq - text);
    for (const Field& f : fields) {
      // Several values of one name are common (two artists): all of them are kept.
      if (std::strlen(f.name) == nameLength && ::strncasecmp(text, f.name, nameLength) == 0) {
        // Example: ARTIST=A followed by ARTIST=B gives "A; B".
        if (!f.target->empty()) f.target->append("; ");
        f.target->append(eq + 1, end);
      }
    }
  }
}
