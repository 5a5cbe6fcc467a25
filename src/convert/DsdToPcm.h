// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/PcmResampler.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace convert {

// DSD to float PCM: libavcodec's DSD decoder (an 8:1 decimating FIR, so DSD64
// gives 352.8 kHz) followed by libsoxr down to the rate the device takes.
// The level is kept: a sigma-delta input of amplitude a comes out as a.
class DsdToPcm {
 public:
  // dsdRate: bits per second per channel. lsbFirst: the bytes' earliest
  // sample is in bit 0 (DSF order) rather than bit 7.
  DsdToPcm(int channels, std::uint32_t dsdRate, std::uint32_t pcmRate, bool lsbFirst = false);
  ~DsdToPcm();
  DsdToPcm(const DsdToPcm&) = delete;
  DsdToPcm& operator=(const DsdToPcm&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  std::uint32_t decimatedRate() const { return dsdRate_ / 8; }
  std::uint32_t pcmRate() const { return pcmRate_; }

  // bytes: one byte per channel per 8 DSD samples, channels interleaved.
  // Appends interleaved float frames at pcmRate().
  void process(const std::uint8_t* bytes, std::size_t frames, std::vector<float>& out);
  void flush(std::vector<float>& out);
  // Forgets the filters' history: the next input is not continuous.
  void reset();

 private:
  bool openDecoder();
  void drainDecoder(std::vector<float>& out);

  int channels_;
  std::uint32_t dsdRate_;
  std::uint32_t pcmRate_;
  bool lsbFirst_;
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  std::vector<float> decimated_;
  std::unique_ptr<PcmResampler> resampler_;
  std::string error_;
};

// False when libavcodec cannot be opened or has no DSD decoder.
bool dsdDecoderAvailable();

}  // namespace convert
