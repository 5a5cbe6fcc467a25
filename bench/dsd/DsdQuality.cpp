// SPDX-License-Identifier: GPL-3.0-or-later
// Quality of DSD to PCM beside ffmpeg's DSD decode followed by sox's very
// high quality resampler, on files from our sigma-delta modulator:
//   bench_dsd_quality [ORDER]   (modulator order, 5 by default)
//   bench_dsd_quality --write FILE.dff DSDRATE SECONDS   (a 1 kHz tone file for other benchmarks)
// Prints the level of a 1 kHz tone at -6.02 dB, the response from 100 Hz to
// 20 kHz relative to 1 kHz, THD+N in 20 Hz - 20 kHz and the largest line in
// band that is neither the tone nor a harmonic, above the median noise line.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "convert/DsdToPcm.h"
#include "fixtures/dsd/SigmaDelta.h"
#include "fixtures/dsd/ToneAnalysis.h"

namespace {

using fixtures::dsd::Tone;

constexpr std::uint32_t kPcmRate = 176400;
constexpr double kSeconds = 3.0;

std::vector<float> ours(const std::vector<std::uint8_t>& stream, std::uint32_t dsdRate) {
  convert::DsdToPcm converter(2, dsdRate, kPcmRate);
  std::vector<float> out;
  const std::size_t frames = stream.size() / 2;
  for (std::size_t at = 0; at < frames; at += 4096) {
    converter.process(stream.data() + at * 2, std::min<std::size_t>(4096, frames - at), out);
  }
  converter.flush(out);
  return out;
}

std::vector<float> reference(const std::vector<std::uint8_t>& stream, std::uint32_t dsdRate, const std::string& dir) {
  const std::string dff = dir + "/in.dff";
  const std::string decoded = dir + "/decoded.f32";
  const std::string resampled = dir + "/resampled.f32";
  const auto file = fixtures::dsd::dffOf(stream, dsdRate, 2);
  std::ofstream(dff, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const std::string command = "ffmpeg -v error -y -i " + dff + " -f f32le -acodec pcm_f32le " + decoded +
                              " && sox -t raw -e floating-point -b 32 -r " + std::to_string(dsdRate / 8) + " -c 2 " +
                              decoded + " -t raw -e floating-point -b 32 " + resampled + " rate -v " +
                              std::to_string(kPcmRate);
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(resampled, std::ios::binary | std::ios::ate);
  std::vector<float> out(static_cast<std::size_t>(in.tellg()) / sizeof(float));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size() * sizeof(float)));
  return out;
}

struct Figures {
  double levelDb = 0;     // 1 kHz at 0.5, relative to its expected level
  double flatnessDb = 0;  // largest deviation of 100 Hz..20 kHz from 1 kHz
  double thdnDb = 0;
  double spurDb = 0;
};

Figures measure(const std::vector<float>& tone, const std::vector<float>& multi) {
  Figures f;
  const auto first = static_cast<std::size_t>(kPcmRate);  // one second in, clear of any start
  const std::size_t count = kPcmRate;
  f.levelDb = fixtures::dsd::toDb(fixtures::dsd::toneAmplitude(tone, 2, 0, kPcmRate, 1000, first, count) / 0.5);
  const double reference = fixtures::dsd::toneAmplitude(multi, 2, 0, kPcmRate, 1000, first, count);
  for (const double hz : {100.0, 5000.0, 10000.0, 15000.0, 20000.0}) {
    const double d =
        fixtures::dsd::toDb(fixtures::dsd::toneAmplitude(multi, 2, 0, kPcmRate, hz, first, count) / reference);
    if (std::fabs(d) > std::fabs(f.flatnessDb)) f.flatnessDb = d;
  }
  const auto distortion = fixtures::dsd::distortion(tone, 2, 0, kPcmRate, 1000, first);
  f.thdnDb = distortion.thdnDb;
  f.spurDb = distortion.spurDb;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--write") {
    const auto rate = static_cast<std::uint32_t>(std::atol(argv[3]));
    const auto stream = fixtures::dsd::sigmaDelta(
        {{1000, 0.5}}, fixtures::dsd::ModulatorOptions{.rate = rate, .channels = 2, .seconds = std::atof(argv[4])});
    const auto file = fixtures::dsd::dffOf(stream, rate, 2);
    std::ofstream(argv[2], std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return 0;
  }
  const int order = argc > 1 ? std::atoi(argv[1]) : 5;
  char pattern[] = "/tmp/quelda-dsdq-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (dir == nullptr) return 1;
  std::printf("modulator order %d, 1 kHz at -6.02 dB, output %u Hz float\n", order, kPcmRate);
  std::printf("%-7s %-12s %10s %12s %10s %10s\n", "rate", "decoder", "level dB", "flatness dB", "THD+N dB", "spur dB");
  for (const std::uint32_t rate : {2822400u, 5644800u}) {
    const fixtures::dsd::ModulatorOptions options{.rate = rate, .channels = 2, .seconds = kSeconds, .order = order};
    const auto tone = fixtures::dsd::sigmaDelta({{1000, 0.5}}, options);
    const auto multi = fixtures::dsd::sigmaDelta(
        {{100, 0.08}, {1000, 0.08}, {5000, 0.08}, {10000, 0.08}, {15000, 0.08}, {20000, 0.08}}, options);
    const std::string name = "DSD" + std::to_string(rate / 44100);
    const Figures a = measure(ours(tone, rate), ours(multi, rate));
    std::printf("%-7s %-12s %10.3f %12.3f %10.2f %10.2f\n", name.c_str(), "quelda", a.levelDb, a.flatnessDb, a.thdnDb,
                a.spurDb);
    const auto refTone = reference(tone, rate, dir);
    const auto refMulti = reference(multi, rate, dir);
    if (refTone.empty() || refMulti.empty()) {
      std::printf("%-7s %-12s (ffmpeg or sox failed)\n", name.c_str(), "ffmpeg+sox");
      continue;
    }
    const Figures b = measure(refTone, refMulti);
    std::printf("%-7s %-12s %10.3f %12.3f %10.2f %10.2f\n", name.c_str(), "ffmpeg+sox", b.levelDb, b.flatnessDb,
                b.thdnDb, b.spurDb);
  }
  std::system((std::string("rm -rf ") + dir).c_str());
  return 0;
}
