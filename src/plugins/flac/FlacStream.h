// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <FLAC/stream_decoder.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contract/AudioTagInfo.h"
#include "platform/file/File.h"

// libFLAC's stream decoder over an open platform::File. Each decoded frame is
// turned at once into interleaved little-endian samples of the container width
// (8 and 12 bits in 16, 20 in 24), the sample in the most significant bits.
class FlacStream {
 public:
  FlacStream();
  ~FlacStream();
  FlacStream(const FlacStream&) = delete;
  FlacStream& operator=(const FlacStream&) = delete;

  // Reads the metadata; wantTags keeps the Vorbis comments. The file is not owned.
  bool open(platform::File& file, std::uint64_t fileSize, bool wantTags);

  // Decodes one frame and appends its samples to pcm(). False on a fatal decoder state.
  bool decodeNext();
  bool atEnd() const;
  // The next samples appended start exactly at `sample`.
  bool seekToSample(std::uint64_t sample);

  std::vector<std::uint8_t>& pcm() { return pcm_; }
  // A lost or damaged stretch that has ended since the last call (the decoder
  // resynchronised and played on), with the frames of silence the decoder put
  // in its place; `atEnd` closes a stretch still open at the end of the stream.
  std::optional<std::uint64_t> takeDamage(bool atEnd);

  unsigned channels() const { return channels_; }
  unsigned sampleRate() const { return sampleRate_; }
  unsigned sourceBits() const { return sourceBits_; }
  unsigned containerBits() const { return containerBitsFor(sourceBits_); }
  std::uint64_t totalSamples() const { return totalSamples_; }
  const audioTagInfo_t& tags() const { return tags_; }

  static unsigned containerBitsFor(unsigned bits) { return bits <= 16 ? 16 : bits <= 24 ? 24 : 32; }

  // Planar, right-justified samples into interleaved little-endian containers.
  static void interleave(const FLAC__int32* const planes[], unsigned channels, unsigned frames, unsigned bits,
                         unsigned containerBytes, std::uint8_t* out);

 private:
  static FLAC__StreamDecoderReadStatus onRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                              void* self);
  static FLAC__StreamDecoderSeekStatus onSeek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* self);
  static FLAC__StreamDecoderTellStatus onTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* self);
  static FLAC__StreamDecoderLengthStatus onLength(const FLAC__StreamDecoder*, FLAC__uint64* length, void* self);
  static FLAC__bool onEof(const FLAC__StreamDecoder*, void* self);
  static FLAC__StreamDecoderWriteStatus onWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* self);
  static void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self);
  static void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* self);

  void readComments(const FLAC__StreamMetadata_VorbisComment& comments);
  void closeStretch();

  FLAC__StreamDecoder* decoder_ = nullptr;
  platform::File* file_ = nullptr;
  std::uint64_t fileSize_ = 0;
  bool haveInfo_ = false;
  unsigned channels_ = 0;
  unsigned sampleRate_ = 0;
  unsigned sourceBits_ = 0;
  std::uint64_t totalSamples_ = 0;
  audioTagInfo_t tags_;
  bool damaged_ = false;            // an error came, no sounding frame since
  std::uint64_t silentFrames_ = 0;  // frames of silence in the open stretch
  bool stretchEnded_ = false;       // a stretch ended and was not taken yet
  std::uint64_t endedFrames_ = 0;
  bool badFrame_ = false;
  std::vector<std::uint8_t> pcm_;
};
