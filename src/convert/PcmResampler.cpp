// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/PcmResampler.h"

#include <soxr.h>

#include <cmath>

namespace convert {

// An invalid format leaves error_ set, so ok() is false and process and flush then do nothing.
// Equal rates leave soxr_ null, which process treats as a pass-through that applies only the gain.
PcmResampler::PcmResampler(int channels, double inRate, double outRate, double gain)
    : channels_(channels), inRate_(inRate), outRate_(outRate), gain_(static_cast<float>(gain)) {
  if (channels <= 0 || inRate <= 0.0 || outRate <= 0.0) {
    error_ = "invalid resampler format";
    return;
  }
  if (inRate == outRate) return;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  // One thread: conversion runs beside decoding, and the device thread must
  // not compete with a pool.
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t err = nullptr;
  // Input and output are both interleaved 32-bit float, so one frame is `channels` floats on each
  // side.
  soxr_ = soxr_create(inRate, outRate, static_cast<unsigned>(channels), &err, &io, &quality, &runtime);
  // On failure error_ takes libsoxr's text and soxr_ goes back to null. ok() is then false, so run
  // is never reached with a null handle.
  if (err != nullptr) {
    error_ = err;
    soxr_delete(soxr_);
    soxr_ = nullptr;
  }
}

PcmResampler::~PcmResampler() { soxr_delete(soxr_); }

void PcmResampler::run(const float* in, std::size_t frames, std::vector<float>& out) {
  const auto ch = static_cast<std::size_t>(channels_);
  // start marks where this call's output begins, so the gain below touches only samples appended
  // now and never earlier contents of out.
  const std::size_t start = out.size();
  // Room for this input's share plus what the filter may release from before.
  std::size_t room = static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * outRate_ / inRate_)) + 4096;
  // Each pass grows out by room frames, lets libsoxr fill what it can, then trims out to what it
  // made. With input it repeats until all input is consumed and a pass comes back short. With null
  // input it repeats only until a pass comes back short.
  for (;;) {
    const std::size_t base = out.size();
    out.resize(base + room * ch);
    std::size_t used = 0;
    std::size_t made = 0;
    // A null input of length zero tells libsoxr the stream has ended, so it releases the frames
    // its filter still holds.
    soxr_error_t err = soxr_process(soxr_, in, in != nullptr ? frames : 0, &used, out.data() + base, room, &made);
    out.resize(base + made * ch);
    if (err != nullptr) {
      error_ = err;
      return;
    }
    if (in != nullptr) {
      in += used * ch;
      frames -= used;
      if (frames == 0 && made < room) break;
    } else if (made < room) {
      break;
    }
  }
  // The gain covers everything appended since start, across every pass of the loop.
  if (gain_ != 1.0f) {
    for (std::size_t i = start; i < out.size(); ++i) out[i] *= gain_;
  }
}

void PcmResampler::process(const float* in, std::size_t frames, std::vector<float>& out) {
  if (!ok() || frames == 0) return;
  if (soxr_ == nullptr) {
    const std::size_t base = out.size();
    // The pass-through copies frames × channels floats unchanged before the gain.
    out.insert(out.end(), in, in + frames * static_cast<std::size_t>(channels_));
    if (gain_ != 1.0f) {
      for (std::size_t i = base; i < out.size(); ++i) out[i] *= gain_;
    }
    return;
  }
  run(in, frames, out);
}

void PcmResampler::flush(std::vector<float>& out) {
  // A pass-through holds nothing, so there is nothing to flush.
  if (ok() && soxr_ != nullptr) run(nullptr, 0, out);
}

void PcmResampler::reset() {
  // Clearing drops the filter's history, so samples from before a seek do not bleed into the
  // output after it.
  if (soxr_ != nullptr) soxr_clear(soxr_);
}

}  // namespace convert
