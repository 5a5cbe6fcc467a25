// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "convert/DsdToPcm.h"
#include "convert/PcmInteger.h"
#include "convert/PcmResampler.h"
#include "convert/RateChoice.h"
#include "fixtures/dsd/SigmaDelta.h"
#include "fixtures/dsd/ToneAnalysis.h"

using convert::DsdToPcm;
using convert::PcmResampler;
using fixtures::dsd::ModulatorOptions;
using fixtures::dsd::sigmaDelta;
using fixtures::dsd::toDb;
using fixtures::dsd::Tone;
using fixtures::dsd::toneAmplitude;

namespace {

// Feeds the interleaved stream to the converter in slices of at most chunkFrames frames, one byte
// per channel per frame, appends every output to one vector, then flushes. With 1000 frames and
// chunkFrames 333 the calls get 333, 333, 333 and 1 frames.
std::vector<float> convertAll(DsdToPcm& converter, const std::vector<std::uint8_t>& stream, int channels,
                              std::size_t chunkFrames) {
  std::vector<float> out;
  // Integer division drops a trailing partial frame, so process() never gets a frame missing a
  // channel.
  const std::size_t frames = stream.size() / static_cast<std::size_t>(channels);
  for (std::size_t at = 0; at < frames; at += chunkFrames) {
    // Only the last slice can be short. The min keeps it inside the stream.
    const std::size_t n = std::min(chunkFrames, frames - at);
    converter.process(stream.data() + at * static_cast<std::size_t>(channels), n, out);
  }
  // flush() comes once, after the last process(). The length and block-size checks compare this
  // flushed total.
  converter.flush(out);
  return out;
}

// Builds interleaved PCM with the same sine value in every channel, with phase 0 at frame 0. For
// example, 1000 Hz at rate 44100 completes a cycle every 44.1 frames.
std::vector<float> sine(double frequency, double amplitude, double rate, std::size_t frames, int channels) {
  std::vector<float> pcm(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i) {
    // The phase is computed in double and only the finished value is narrowed to float.
    const auto v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rate));
    for (int c = 0; c < channels; ++c) pcm[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = v;
  }
  return pcm;
}

}  // namespace

// One conversion to test: the DSD bit rate in and the PCM rate wanted out.
struct DsdCase {
  std::uint32_t dsdRate;
  std::uint32_t pcmRate;
};

// gtest finds this overload to label a case. 2822400 / 44100 = 64 prints as "DSD64".
static void PrintTo(const DsdCase& c, std::ostream* os) {
  *os << "DSD" << c.dsdRate / 44100 << " (" << c.dsdRate << " Hz) to PCM " << c.pcmRate << " Hz";
}

class DsdToPcmLevel : public ::testing::TestWithParam<DsdCase> {};

// A tone keeps its level, both channels, and tones across the audio band
// stay flat relative to 1 kHz; the length follows the rate ratio.
TEST_P(DsdToPcmLevel, TonesKeepLevelAndResponseIsFlat) {
  if (!convert::dsdDecoderAvailable()) GTEST_SKIP() << "libavcodec has no DSD decoder";
  const auto [dsdRate, pcmRate] = GetParam();
  // Five tones at 0.1 each add up to a peak no higher than 0.5, well inside full scale.
  const std::vector<Tone> tones{{100, 0.1}, {1000, 0.1}, {5000, 0.1}, {10000, 0.1}, {20000, 0.1}};
  // 0.7 s of stereo DSD, which leaves room for the 0.1 s skip and the 0.5 s window below.
  const auto stream = sigmaDelta(tones, ModulatorOptions{.rate = dsdRate, .channels = 2, .seconds = 0.7});
  DsdToPcm converter(2, dsdRate, pcmRate);
  ASSERT_TRUE(converter.ok()) << converter.error();
  // Fixed slices of 4096 frames. The block-size test below checks that the slice size does not
  // change the output.
  const auto pcm = convertAll(converter, stream, 2, 4096);
  ASSERT_TRUE(converter.ok()) << converter.error();

  // For example, 0.7 × 352800 = 246960 frames, with a tolerance of 0.1 %, about 247 frames.
  const double expectedFrames = 0.7 * pcmRate;
  // The output is stereo interleaved, so half its size is the frame count.
  EXPECT_NEAR(static_cast<double>(pcm.size() / 2), expectedFrames, 0.001 * expectedFrames);
  // 0.5 s from 0.1 s: whole cycles of every tone, clear of the start.
  const auto first = static_cast<std::size_t>(0.1 * pcmRate);
  // For example, at 176400 Hz the window starts at frame 17640 and is 88200 frames long.
  const auto count = static_cast<std::size_t>(0.5 * pcmRate);
  for (int channel = 0; channel < 2; ++channel) {
    // The 1 kHz level of each channel must match the 0.1 input within 0.1 dB. Every other tone is
    // then measured against it.
    const double reference = toneAmplitude(pcm, 2, channel, pcmRate, 1000, first, count);
    EXPECT_NEAR(toDb(reference / 0.1), 0.0, 0.1) << "channel " << channel;
    for (const Tone& tone : tones) {
      const double level = toneAmplitude(pcm, 2, channel, pcmRate, tone.frequency, first, count);
      // At 1000 Hz this compares the reference with itself, so only the other four tones can fail
      // here.
      EXPECT_NEAR(toDb(level / reference), 0.0, 0.1) << tone.frequency << " Hz, channel " << channel;
    }
  }
}

// The decimation factors are 8, 16, 16 and 64 (for example 5644800 / 88200 = 64). Test names come
// out as "Dsd64To352800".
INSTANTIATE_TEST_SUITE_P(Rates, DsdToPcmLevel,
                         ::testing::Values(DsdCase{2822400, 352800}, DsdCase{2822400, 176400}, DsdCase{5644800, 352800},
                                           DsdCase{5644800, 88200}),
                         [](const auto& param) {
                           return "Dsd" + std::to_string(param.param.dsdRate / 44100) + "To" +
                                  std::to_string(param.param.pcmRate);
                         });

// The output cannot depend on how the stream was cut into blocks, and a
// reset leaves no trace of what came before.
TEST(DsdToPcm, BlockSizeAndResetDoNotChangeTheOutput) {
  if (!convert::dsdDecoderAvailable()) GTEST_SKIP() << "libavcodec has no DSD decoder";
  const auto stream = sigmaDelta({{1000, 0.5}}, ModulatorOptions{.rate = 2822400, .channels = 2, .seconds = 0.2});
  DsdToPcm whole(2, 2822400, 176400);
  // stream.size() is larger than the frame count, so convertAll sends the whole stream in one
  // call.
  const auto reference = convertAll(whole, stream, 2, stream.size());

  DsdToPcm pieces(2, 2822400, 176400);
  // 333 frames divides none of the rates used, so slice edges land at ever-shifting positions in
  // the stream.
  const auto cut = convertAll(pieces, stream, 2, 333);
  ASSERT_EQ(cut.size(), reference.size());
  // 1e-6 is far below one 24-bit step, so any change from cutting the stream would show.
  for (std::size_t i = 0; i < cut.size(); ++i) ASSERT_NEAR(cut[i], reference[i], 1e-6f) << "sample " << i;

  // A different tone and level, so any leftover state would change the output below.
  const auto other = sigmaDelta({{3000, 0.4}}, ModulatorOptions{.rate = 2822400, .channels = 2, .seconds = 0.1});
  DsdToPcm reused(2, 2822400, 176400);
  std::vector<float> discarded;
  // other.size() / 2 frames of stereo. Its output is thrown away; only the converter's state
  // matters.
  reused.process(other.data(), other.size() / 2, discarded);
  // After reset(), the reused converter must give the single-call reference within 1e-6, length
  // included.
  reused.reset();
  const auto again = convertAll(reused, stream, 2, 4096);
  ASSERT_EQ(again.size(), reference.size());
  for (std::size_t i = 0; i < again.size(); ++i) ASSERT_NEAR(again[i], reference[i], 1e-6f) << "sample " << i;
}

TEST(DsdToPcm, RefusesImpossibleFormats) {
  // A zero channel count, DSD rate or PCM rate each makes ok() false. These cases run without the
  // decoder check.
  EXPECT_FALSE(DsdToPcm(0, 2822400, 176400).ok());
  EXPECT_FALSE(DsdToPcm(2, 0, 176400).ok());
  EXPECT_FALSE(DsdToPcm(2, 2822400, 0).ok());
}

// Resampled PCM keeps its tone at the documented headroom and the length
// follows the ratio, across a family change as well.
TEST(PcmResampler, ToneLevelAndLengthFollowTheRates) {
  struct Case {
    double in, out;
  };
  // Doubling, halving, 44.1k to 48k family, and an unchanged rate.
  for (const Case c : {Case{44100, 88200}, Case{88200, 44100}, Case{44100, 96000}, Case{48000, 48000}}) {
    // One second of input (c.in frames), so the output should hold about c.out frames, within ±2.
    const auto input = sine(1000, 0.9, c.in, static_cast<std::size_t>(c.in), 2);
    // kHeadroomGain is applied on the way through. The check below expects it to leave the tone 1
    // dB lower.
    PcmResampler resampler(2, c.in, c.out, PcmResampler::kHeadroomGain);
    ASSERT_TRUE(resampler.ok()) << resampler.error();
    std::vector<float> out;
    // 1000-frame slices, with the last slice cut to what remains.
    for (std::size_t at = 0; at < input.size() / 2; at += 1000) {
      resampler.process(input.data() + at * 2, std::min<std::size_t>(1000, input.size() / 2 - at), out);
    }
    resampler.flush(out);
    EXPECT_NEAR(static_cast<double>(out.size() / 2), c.out, 2.0) << c.in << " -> " << c.out;
    // Measured on channel 1, skipping 0.1 s and then reading 0.5 s at the output rate.
    const double level = toneAmplitude(out, 2, 1, c.out, 1000, static_cast<std::size_t>(0.1 * c.out),
                                       static_cast<std::size_t>(0.5 * c.out));
    // For example, an output amplitude of 0.9 × 0.891 ≈ 0.802 gives −1.0 dB. The tolerance is 0.01
    // dB.
    EXPECT_NEAR(toDb(level / 0.9), -1.0, 0.01) << c.in << " -> " << c.out;
  }
}

TEST(RateChoice, DsdGoesToTheHighestCdFamilyRateNotAboveTheDecimatorOutput) {
  const std::vector<std::uint32_t> upTo192{44100, 48000, 88200, 96000, 176400, 192000};
  const std::vector<std::uint32_t> all{44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000, 705600, 768000};
  // 2822400 / 8 = 352800 is not offered, so the highest 44.1k-family rate below it, 176400, is
  // chosen.
  EXPECT_EQ(convert::pcmRateForDsd(2822400, upTo192), 176400u);
  // 352800 is offered. 705600 is skipped because it is above 2822400 / 8.
  EXPECT_EQ(convert::pcmRateForDsd(2822400, all), 352800u);
  // DSD128: 5644800 / 8 = 705600 is offered and is the answer.
  EXPECT_EQ(convert::pcmRateForDsd(5644800, all), 705600u);
  // With no 44.1k-family rate offered, the result is 0.
  EXPECT_EQ(convert::pcmRateForDsd(2822400, {48000, 96000}), 0u);
}

TEST(RateChoice, RefusedRateGoesToTheNearestOfItsFamilyElseTheNearestHigher) {
  struct Case {
    std::uint32_t rate;
    std::vector<std::uint32_t> offered;
    std::uint32_t expected;
  };
  // Each row gives the refused rate, the rates offered and the expected choice. For example, 88200
  // with only 176400 in its family goes to 176400. An empty list gives 0.
  const std::vector<Case> cases{
      {88200, {44100, 48000, 96000, 176400, 192000}, 44100},  // same distance: the higher wins
      {88200, {48000, 96000, 176400}, 176400},
      {88200, {48000, 96000, 192000}, 96000},    // no 44.1k family: nearest higher
      {352800, {48000, 96000, 192000}, 192000},  // nothing higher: the highest
      {96000, {44100, 48000, 192000}, 48000},
      {44100, {}, 0},
  };
  // The refused rate is streamed into the message so a failing row can be told apart.
  for (const Case& c : cases) EXPECT_EQ(convert::resampleTarget(c.rate, c.offered), c.expected) << c.rate;
}

// The conversion as first written, one library call per step: what the
// fast form must match bit for bit.
static std::int32_t referenceInteger(float sample, int bits) {
  // scale is 2^(bits−1), for example 32768 at 16 bits. A double holds every integer up to 2^31
  // exactly, so 32 bits stays exact.
  const double scale = std::ldexp(1.0, bits - 1);
  // nearbyint rounds in the current mode, by default to nearest with ties to even: 1.5 steps
  // becomes 2, and 2.5 steps also becomes 2.
  double v = std::nearbyint(static_cast<double>(sample) * scale);
  // Clamping follows rounding. For example, 1.0 at 16 bits gives 32768, which clamps to 32767.
  // Infinities clamp the same way.
  if (v > scale - 1.0) v = scale - 1.0;
  if (v < -scale) v = -scale;
  return static_cast<std::int32_t>(v);
}

// Reads bits / 8 bytes low byte first, then sign-extends. At 24 bits, bytes 00 00 80 give
// 0x800000. Shifting left by 8 puts the top bit at bit 31, and the arithmetic shift back gives
// −8388608. At 32 bits the shift is 0.
static std::int32_t readInteger(const std::uint8_t* p, int bits) {
  std::uint32_t word = 0;
  for (int b = 0; b < bits / 8; ++b) word |= static_cast<std::uint32_t>(p[b]) << (8 * b);
  const int shift = 32 - bits;
  return static_cast<std::int32_t>(word << shift) >> shift;
}

TEST(PcmInteger, MatchesTheLibraryFormulaAtEdgesTiesAndAcrossTheRange) {
  for (const int bits : {16, 24, 32}) {
    // One output step in float units, for example 1/32768 at 16 bits.
    const float lsb = std::ldexp(1.0f, 1 - bits);
    // Signed zeros, full scale, one step inside it, half-step ties of both parities, values past
    // full scale, huge values, a subnormal and both infinities.
    std::vector<float> in{0.0f,
                          -0.0f,
                          1.0f,
                          -1.0f,
                          1.0f - lsb,
                          -1.0f + lsb,
                          0.5f * lsb,
                          -0.5f * lsb,
                          1.5f * lsb,
                          -1.5f * lsb,
                          2.5f * lsb,
                          -2.5f * lsb,
                          1.0f + lsb,
                          2.0f,
                          -2.0f,
                          1e30f,
                          -1e30f,
                          1e-40f,
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()};
    // Ties at the top of the range, where even and odd neighbours clamp differently.
    if (bits < 24) {
      // Only 16 bits takes this branch. 32767.5 rounds to even, 32768, and then clamps to 32767.
      // −32768.5 rounds to −32768, which is in range.
      in.push_back(1.0f - 0.5f * lsb);
      in.push_back(-1.0f - 0.5f * lsb);
    }
    // A fixed linear congruential sequence, so every run checks the same 100000 values.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 100000; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // seed >> 8 keeps 24 bits, and dividing by 2^24 gives [0, 1). Mapped to [−1.2, 1.2), about
      // one value in six lies outside full scale and must saturate.
      in.push_back((static_cast<float>(seed >> 8) / 16777216.0f) * 2.4f - 1.2f);
    }
    // bits / 8 bytes per sample: 2, 3 or 4.
    std::vector<std::uint8_t> out(in.size() * static_cast<std::size_t>(bits / 8));
    convert::floatToInteger(in.data(), in.size(), bits, out.data());
    for (std::size_t i = 0; i < in.size(); ++i) {
      ASSERT_EQ(readInteger(&out[i * static_cast<std::size_t>(bits / 8)], bits), referenceInteger(in[i], bits))
          << bits << " bits, sample " << in[i];
    }
    // One channel of interleaved frames gives the same as those samples alone.
    std::vector<std::uint8_t> strided(in.size() / 3 * static_cast<std::size_t>(bits / 8));
    // Strided form: starts at in[1] and steps by 3, giving in[1], in[4], and so on. With in.size()
    // / 3 samples the last index stays inside in.
    convert::floatToInteger(in.data() + 1, 3, in.size() / 3, bits, strided.data());
    for (std::size_t i = 0; i < in.size() / 3; ++i) {
      ASSERT_EQ(readInteger(&strided[i * static_cast<std::size_t>(bits / 8)], bits),
                referenceInteger(in[i * 3 + 1], bits));
    }
  }
}

TEST(PcmInteger, NotANumberIsSilence) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const int bits : {16, 24, 32}) {
    // Pre-filled with 0xAA, so a NaN that wrote nothing would not read back as 0.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(bits / 8), 0xAA);
    convert::floatToInteger(&nan, 1, bits, out.data());
    EXPECT_EQ(readInteger(out.data(), bits), 0) << bits;
  }
}

TEST(PcmInteger, RoundsSaturatesAndWritesLittleEndian) {
  // Scaled by 2^23 at 24 bits: 0.5 gives 4194304 and −1.0 gives −8388608. 1.5 and −1.5 saturate to
  // the two ends, and 1/8388608 gives 1, each written as three bytes, low byte first.
  const std::vector<float> in{0.5f, -1.0f, 1.5f, -1.5f, 1.0f / 8388608.0f};
  std::vector<std::uint8_t> out(in.size() * 3);
  convert::floatToInteger(in.data(), in.size(), 24, out.data());
  const std::vector<std::uint8_t> expected{0x00, 0x00, 0x40, 0x00, 0x00, 0x80, 0xFF, 0xFF,
                                           0x7F, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00};
  EXPECT_EQ(out, expected);
  std::vector<std::uint8_t> wide(4);
  const float full = 1.0f;
  // At 32 bits, 1.0 scales to 2^31 and clamps to 2^31 − 1, the largest int32, written low byte
  // first.
  convert::floatToInteger(&full, 1, 32, wide.data());
  EXPECT_EQ(wide, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0x7F}));
}
