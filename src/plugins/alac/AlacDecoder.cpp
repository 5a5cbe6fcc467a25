// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/alac/AlacDecoder.h"

#include <cstring>

#include "platform/av/AvApi.h"

namespace {

constexpr unsigned kMaxChannels = 8;  // the most an ALAC stream can carry

// Planar words of Word bytes into interleaved samples of their top Bytes bytes.
template <unsigned Word, unsigned Bytes>
void interleaveTop(std::uint8_t* const* planes, unsigned channels, unsigned frames, std::uint8_t* out) {
  const std::uint8_t* src[kMaxChannels];
  // Each plane pointer starts Word - Bytes bytes into its first word, so only the top Bytes bytes
  // of every sample are copied; for <4, 3> the low byte of each 32-bit word is skipped, which
  // leaves a 24-bit little-endian sample on a little-endian host.
  for (unsigned c = 0; c < channels; ++c) src[c] = planes[c] + (Word - Bytes);
  for (unsigned i = 0; i < frames; ++i) {
    for (unsigned c = 0; c < channels; ++c) {
      // Frame i of channel c sits at byte i * Word of plane c; writing all channels of one frame
      // before the next frame gives, for stereo 16-bit, L0 R0 L1 R1, with 2 bytes each.
      std::memcpy(out, src[c] + static_cast<std::size_t>(i) * Word, Bytes);
      out += Bytes;
    }
  }
}

}  // namespace

AlacDecoder::~AlacDecoder() { release(); }

void AlacDecoder::release() {
  // Nothing was allocated unless an init got as far as finding the API; the free calls take each
  // pointer's address and reset it to null, so a second release does nothing.
  if (api_ == nullptr) return;
  api_->frameFree(&frame_);
  api_->packetFree(&packet_);
  api_->freeContext(&context_);
}

int AlacDecoder::init(const std::uint8_t* config, std::size_t size, unsigned channels, unsigned bits) {
  // Whatever an earlier init allocated is freed first, so one decoder can be initialised again.
  release();
  // The configuration is capped at 1 MiB (1 << 20 bytes).
  if (config == nullptr || size == 0 || size > (1u << 20) || channels == 0) return -1;
  if (bits != 16 && bits != 24 && bits != 32) return -1;
  api_ = platform::avCodecApi();
  if (api_ == nullptr) return -1;
  const AVCodec* codec = api_->findDecoder(AV_CODEC_ID_ALAC);
  if (codec == nullptr) return -1;
  context_ = api_->allocContext(codec);
  packet_ = api_->packetAlloc();
  frame_ = api_->frameAlloc();
  // On failure the partial allocations stay held and are freed by the next release or by the
  // destructor.
  if (context_ == nullptr || packet_ == nullptr || frame_ == nullptr) return -1;
  // The extradata gets AV_INPUT_BUFFER_PADDING_SIZE extra bytes, zeroed by mallocz, because
  // libavcodec may read past its end.
  context_->extradata = static_cast<std::uint8_t*>(api_->mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
  if (context_->extradata == nullptr) return -1;
  std::memcpy(context_->extradata, config, size);
  context_->extradata_size = static_cast<int>(size);
  // Frame threading would hold packets back; every packet must come out at once.
  context_->thread_count = 1;
  if (api_->open(context_, codec, nullptr) < 0) return -1;
  channels_ = channels;
  bits_ = bits;
  return 0;
}

int AlacDecoder::decode(const std::uint8_t* packet, std::size_t size, std::uint8_t* out, std::size_t capacity,
                        unsigned maxFrames, unsigned& frames) {
  frames = 0;
  // Sizes above INT32_MAX are refused because newPacket takes an int size.
  if (context_ == nullptr || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) return -1;
  // The previous packet's buffer is dropped before newPacket allocates a fresh one for this
  // packet.
  api_->packetUnref(packet_);
  if (api_->newPacket(packet_, static_cast<int>(size)) < 0) return -1;
  std::memcpy(packet_->data, packet, size);
  if (api_->sendPacket(context_, packet_) < 0) return -1;
  // Exactly one frame is received for each packet sent; with a single thread, the frame for this
  // packet is ready right after it is sent.
  const int got = api_->receiveFrame(context_, frame_);
  if (got < 0) return -1;
  const auto n = static_cast<unsigned>(frame_->nb_samples);
  const auto channels = static_cast<unsigned>(frame_->ch_layout.nb_channels);
  const unsigned bytes = bits_ / 8;
  const bool planar16 = frame_->format == AV_SAMPLE_FMT_S16P;
  const bool planar32 = frame_->format == AV_SAMPLE_FMT_S32P;
  // The frame must match the channel count given to init, fit the interleave buffer, stay within
  // maxFrames and come in the planar format for the depth: S16P for 16 bits, S32P for 24 and 32
  // bits.
  if (channels != channels_ || channels > kMaxChannels || n > maxFrames || (bits_ == 16 ? !planar16 : !planar32) ||
      static_cast<std::size_t>(n) * channels * bytes > capacity) {
    api_->frameUnref(frame_);
    return -1;
  }
  // For example, 24 bits gives 3 bytes and interleaveTop<4, 3>; 4096 stereo frames then fill 4096
  // * 2 * 3 = 24576 bytes.
  switch (bytes) {
    case 2: interleaveTop<2, 2>(frame_->extended_data, channels, n, out); break;
    // Left-justified 32-bit words: the top `bytes` bytes are the sample.
    case 3: interleaveTop<4, 3>(frame_->extended_data, channels, n, out); break;
    // Only 32 bits reaches here, since init admits 16, 24 or 32 bits.
    default: interleaveTop<4, 4>(frame_->extended_data, channels, n, out); break;
  }
  frames = n;
  api_->frameUnref(frame_);
  return 0;
}
