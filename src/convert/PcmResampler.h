// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct soxr;

namespace convert {

// Interleaved float PCM from one rate to another through libsoxr at its very
// high quality setting (linear phase, 175 dB stop band). Equal rates pass
// through untouched apart from the gain.
class PcmResampler {
 public:
  // Resampled PCM keeps 1 dB of headroom: the filter's ringing lifts peaks of
  // full-scale material above 0 dBFS, and integer output would clip them.
  static constexpr double kHeadroomGain = 0.891250938;  // -1 dB

  PcmResampler(int channels, double inRate, double outRate, double gain = 1.0);
  ~PcmResampler();
  PcmResampler(const PcmResampler&) = delete;
  PcmResampler& operator=(const PcmResampler&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  int channels() const { return channels_; }
  double outRate() const { return outRate_; }

  // Appends the frames the input produces so far; some stay inside the filter
  // until more input or flush().
  void process(const float* in, std::size_t frames, std::vector<float>& out);
  // The frames still held, at the end of a stream.
  void flush(std::vector<float>& out);
  // Forgets all history (after a seek).
  void reset();

 private:
  void run(const float* in, std::size_t frames, std::vector<float>& out);

  int channels_;
  double inRate_;
  double outRate_;
  float gain_;
  soxr* soxr_ = nullptr;
  std::string error_;
};

}  // namespace convert
