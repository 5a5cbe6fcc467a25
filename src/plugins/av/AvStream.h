// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contract/AudioTagInfo.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
namespace platform {
struct AvApi;
}

// One audio stream of a file read through libavformat and decoded with
// libavcodec, turned into interleaved little-endian integer samples.
//
// Integer decoders (the lossless codecs) keep their values: 16-bit stays
// 16-bit, 17..24 significant bits come out as 24-bit, wider as 32-bit.
// Float decoders (the lossy codecs) come out as 24-bit by one rule: the
// sample times 2^23, rounded to nearest (ties to even), clamped to the
// 24-bit range; no dither, no gain.
class AvStream {
 public:
  enum class Status { Ok, NoLibrary, NotOurs, Failed };

  AvStream();
  ~AvStream();
  AvStream(const AvStream&) = delete;
  AvStream& operator=(const AvStream&) = delete;

  // trim: drop encoder delay and padding as the container describes them.
  Status open(const std::string& path, bool trim, bool wantTags);

  // Decodes the next packet's samples onto pcm(). False on a decoder error.
  bool decodeNext();
  bool atEnd() const { return ended_; }
  // The next samples appended start at `frame` (exactly for lossless codecs).
  bool seekToFrame(std::uint64_t frame);

  std::vector<std::uint8_t>& pcm() { return pcm_; }
  // A damaged packet was skipped since the last call.
  bool takeDamage();

  unsigned channels() const { return channels_; }
  unsigned sampleRate() const { return sampleRate_; }
  unsigned bits() const { return bits_; }
  bool lossy() const { return lossy_; }
  std::uint64_t totalFrames() const { return totalFrames_; }
  std::uint32_t bitRate() const { return bitRate_; }
  const std::string& codecName() const { return codecName_; }
  const audioTagInfo_t& tags() const { return tags_; }

  // Float samples to integers of `bits`, the rule above; interleaved or planar input.
  static void convertFloat(const float* const* planes, bool planar, unsigned channels, unsigned frames, unsigned bits,
                           std::uint8_t* out);

 private:
  enum class Kind { Int16, Int32, Unsigned8, Float, Double };

  bool openCodec(bool trim);
  void readTags();
  bool readPacket();
  // Appends a decoded frame, dropping samples before skip_ and after the cap.
  bool appendFrame();
  std::int64_t frameOf(std::int64_t pts) const;
  void learnOrigin(std::int64_t firstPts);
  void applyItunesGapless();

  const platform::AvApi* api_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int index_ = -1;
  Kind kind_ = Kind::Int16;
  bool planar_ = false;
  unsigned shift_ = 0;  // right shift of 32-bit decoder output to the delivered width
  unsigned channels_ = 0;
  unsigned sampleRate_ = 0;
  unsigned bits_ = 0;
  bool lossy_ = false;
  std::uint32_t bitRate_ = 0;
  std::string codecName_;
  std::uint64_t totalFrames_ = 0;
  bool capped_ = false;      // output stops at totalFrames_
  std::int64_t origin_ = 0;  // stream position (in frames) of output frame 0
  bool originKnown_ = false;
  bool trimmed_ = true;       // encoder delay and padding dropped
  std::int64_t priming_ = 0;  // frames before output frame 0 that the decoder does not drop itself
  bool seeking_ = false;      // dropping decoded frames until seekTarget_
  std::int64_t seekTarget_ = 0;
  std::uint64_t produced_ = 0;  // output position of the next appended frame
  bool pendingPacket_ = false;  // packet_ read ahead and not yet sent
  bool damaged_ = false;
  bool draining_ = false;
  bool ended_ = false;
  bool wantTags_ = false;
  std::string path_;
  audioTagInfo_t tags_;
  std::vector<std::uint8_t> pcm_;
};
