// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

struct AVCodecContext;
struct AVPacket;
struct AVFrame;
namespace platform {
struct AvApi;
}

// One ALAC stream decoded packet by packet by libavcodec. Output is
// interleaved little-endian PCM of the stream's depth (16, 24 or 32 bits) in
// libavcodec's channel order, which for more than two channels is the
// WAVE order (L R C LFE Ls Rs) rather than ALAC's stored order.
class AlacDecoder {
 public:
  AlacDecoder() = default;
  ~AlacDecoder();
  AlacDecoder(const AlacDecoder&) = delete;
  AlacDecoder& operator=(const AlacDecoder&) = delete;

  // config: the whole "alac" configuration box, header included. 0 on success.
  int init(const std::uint8_t* config, std::size_t size, unsigned channels, unsigned bits);
  // Decodes one packet into out (capacity bytes); frames receives the frames
  // produced. 0 on success; a packet with another layout or more than
  // maxFrames frames is a failure.
  int decode(const std::uint8_t* packet, std::size_t size, std::uint8_t* out, std::size_t capacity, unsigned maxFrames,
             unsigned& frames);

 private:
  void release();

  const platform::AvApi* api_ = nullptr;
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  unsigned channels_ = 0;
  unsigned bits_ = 0;
};
