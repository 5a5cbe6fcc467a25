// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/DsdToPcm.h"

#include "platform/av/AvApi.h"

namespace convert {
namespace {

using AvDsdApi = platform::AvApi;

// Opened on the first conversion and never closed.
const AvDsdApi* avDsd() {
  // The lambda runs once under static initialisation; a null result is kept, so a libavcodec that
  // failed to load is not tried again, and a loaded one is silenced before any decoder logs.
  static const AvDsdApi* const api = [] {
    const AvDsdApi* loaded = platform::avCodecApi();
    if (loaded != nullptr) loaded->logSetLevel(AV_LOG_QUIET);
    return loaded;
  }();
  return api;
}

}  // namespace

// Probes the MSB-first DSD decoder only, through the same once-opened library.
bool dsdDecoderAvailable() {
  const AvDsdApi* api = avDsd();
  return api != nullptr && api->findDecoder(AV_CODEC_ID_DSD_MSBF) != nullptr;
}

DsdToPcm::DsdToPcm(int channels, std::uint32_t dsdRate, std::uint32_t pcmRate, bool lsbFirst)
    : channels_(channels), dsdRate_(dsdRate), pcmRate_(pcmRate), lsbFirst_(lsbFirst) {
  // A dsdRate below 8 would make decimatedRate() zero; DSD64 (2822400) gives 352800.
  if (channels <= 0 || dsdRate < 8 || pcmRate == 0) {
    error_ = "invalid DSD conversion format";
    return;
  }
  // On failure error_ is already set and resampler_ stays null; ok() is then false, so process,
  // flush and reset return at once.
  if (!openDecoder()) return;
  // The resampler takes the decoder's 8:1 output down to pcmRate, e.g. 352800 to 44100.
  resampler_ = std::make_unique<PcmResampler>(channels, decimatedRate(), pcmRate);
  if (!resampler_->ok()) error_ = "resampler: " + resampler_->error();
}

DsdToPcm::~DsdToPcm() {
  // Also reached after a failed open: libav's free calls do nothing on null and null the member
  // they free.
  if (const AvDsdApi* api = avDsd()) {
    api->frameFree(&frame_);
    api->packetFree(&packet_);
    api->freeContext(&context_);
  }
}

bool DsdToPcm::openDecoder() {
  const AvDsdApi* api = avDsd();
  if (api == nullptr) {
    error_ = "libavcodec could not be opened";
    return false;
  }
  const AVCodec* codec = api->findDecoder(lsbFirst_ ? AV_CODEC_ID_DSD_LSBF : AV_CODEC_ID_DSD_MSBF);
  if (codec == nullptr) {
    error_ = "libavcodec has no DSD decoder";
    return false;
  }
  context_ = api->allocContext(codec);
  packet_ = api->packetAlloc();
  frame_ = api->frameAlloc();
  if (context_ == nullptr || packet_ == nullptr || frame_ == nullptr) {
    error_ = "out of memory";
    return false;
  }
  context_->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
  context_->ch_layout.nb_channels = channels_;
  context_->sample_rate = static_cast<int>(decimatedRate());
  if (api->open(context_, codec, nullptr) < 0) {
    error_ = "the DSD decoder did not open";
    return false;
  }
  return true;
}

void DsdToPcm::drainDecoder(std::vector<float>& out) {
  const AvDsdApi* api = avDsd();
  const auto ch = static_cast<std::size_t>(channels_);
  // Pulls every frame the decoder has ready; a negative return means it needs more input.
  while (api->receiveFrame(context_, frame_) >= 0) {
    const auto n = static_cast<std::size_t>(frame_->nb_samples);
    decimated_.resize(n * ch);
    // Planar float is interleaved by hand: with 2 channels, sample i of channel c lands at i*2+c.
    if (frame_->format == AV_SAMPLE_FMT_FLTP) {
      for (std::size_t c = 0; c < ch; ++c) {
        const auto* plane = reinterpret_cast<const float*>(frame_->extended_data[c]);
        for (std::size_t i = 0; i < n; ++i) decimated_[i * ch + c] = plane[i];
      }
    } else {
      const auto* packed = reinterpret_cast<const float*>(frame_->extended_data[0]);
      decimated_.assign(packed, packed + n * ch);
    }
    api->frameUnref(frame_);
    resampler_->process(decimated_.data(), n, out);
  }
}

void DsdToPcm::process(const std::uint8_t* bytes, std::size_t frames, std::vector<float>& out) {
  if (!ok() || frames == 0) return;
  const AvDsdApi* api = avDsd();
  // Not reference counted: the decoder copies what it keeps.
  packet_->data = const_cast<std::uint8_t*>(bytes);
  // One byte per channel per frame, each byte 8 DSD samples: 4096 stereo frames are 8192 bytes and
  // yield 4096 decimated samples per channel.
  packet_->size = static_cast<int>(frames * static_cast<std::size_t>(channels_));
  const int sent = api->sendPacket(context_, packet_);
  // Cleared so that packetFree never frees the caller's bytes.
  packet_->data = nullptr;
  packet_->size = 0;
  if (sent < 0) {
    error_ = "the DSD decoder refused a block";
    return;
  }
  drainDecoder(out);
}

void DsdToPcm::flush(std::vector<float>& out) {
  if (!ok()) return;
  // Drains only the resampler's buffered tail.
  resampler_->flush(out);
}

void DsdToPcm::reset() {
  if (!ok()) return;
  // The DSD decoder keeps its FIR history through a flush: open it afresh.
  const AvDsdApi* api = avDsd();
  api->frameFree(&frame_);
  api->packetFree(&packet_);
  api->freeContext(&context_);
  // If reopening fails, error_ is set and the resampler keeps its history.
  if (!openDecoder()) return;
  resampler_->reset();
}

}  // namespace convert
