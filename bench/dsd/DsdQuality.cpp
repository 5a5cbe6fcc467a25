// SPDX-License-Identifier: GPL-3.0-or-later
// Quality of DSD to PCM beside ffmpeg's DSD decode followed by sox's very
// high quality resampler, on files from our sigma-delta modulator:
//   bench_dsd_quality [ORDER]   (modulator order, 5 by default)
//   bench_dsd_quality --write FILE.dff DSDRATE SECONDS   (a 1 kHz tone file for other benchmarks)
// Prints the level of a 1 kHz tone at -6.02 dB, the response from 100 Hz to
// 20 kHz relative to 1 kHz, THD+N in 20 Hz - 20 kHz and the largest line in
// band that is neither the tone nor a harmonic, above the median noise line.
// Then the alias check: a tone near the top of the audio band, and one above
// the output's band at 44.1 kHz, each converted by both paths and by an ideal
// decimation (the 1-bit stream straight through soxr); the largest product
// that is neither the tone nor a harmonic, against the ideal decimation's own
// noise floor (its median line) in the same band. What the ideal path shows
// is the modulator's; anything a path shows above that, it made.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "convert/DsdToPcm.h"
#include "convert/PcmResampler.h"
#include "fixtures/dsd/SigmaDelta.h"
#include "fixtures/dsd/ToneAnalysis.h"

namespace {

using fixtures::dsd::Tone;

constexpr std::uint32_t kPcmRate = 176400;
constexpr double kSeconds = 3.0;

std::vector<float> ours(const std::vector<std::uint8_t>& stream, std::uint32_t dsdRate,
                        std::uint32_t pcmRate = kPcmRate) {
  convert::DsdToPcm converter(2, dsdRate, pcmRate);
  std::vector<float> out;
  const std::size_t frames = stream.size() / 2;
  for (std::size_t at = 0; at < frames; at += 4096) {
    converter.process(stream.data() + at * 2, std::min<std::size_t>(4096, frames - at), out);
  }
  converter.flush(out);
  return out;
}

std::vector<float> reference(const std::vector<std::uint8_t>& stream, std::uint32_t dsdRate, const std::string& dir,
                             std::uint32_t pcmRate = kPcmRate) {
  const std::string dff = dir + "/in.dff";
  const std::string decoded = dir + "/decoded.f32";
  const std::string resampled = dir + "/resampled.f32";
  const auto file = fixtures::dsd::dffOf(stream, dsdRate, 2);
  std::ofstream(dff, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const std::string command = "ffmpeg -v error -y -i " + dff + " -f f32le -acodec pcm_f32le " + decoded +
                              " && sox -t raw -e floating-point -b 32 -r " + std::to_string(dsdRate / 8) + " -c 2 " +
                              decoded + " -t raw -e floating-point -b 32 " + resampled + " rate -v " +
                              std::to_string(pcmRate);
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

// Channel 0 of the stream as +-1 samples at the DSD rate, through soxr's very
// high quality filter straight to pcmRate: no intermediate rate to alias at.
std::vector<float> ideal(const std::vector<std::uint8_t>& stream, std::uint32_t dsdRate, std::uint32_t pcmRate) {
  convert::PcmResampler resampler(1, dsdRate, pcmRate);
  std::vector<float> out;
  std::vector<float> bits;
  constexpr std::size_t kBytes = 8192;
  const std::size_t frames = stream.size() / 2;
  for (std::size_t at = 0; at < frames; at += kBytes) {
    const std::size_t n = std::min(kBytes, frames - at);
    bits.resize(n * 8);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t byte = stream[(at + i) * 2];
      for (int b = 0; b < 8; ++b) bits[i * 8 + static_cast<std::size_t>(b)] = (byte >> (7 - b)) & 1 ? 1.0f : -1.0f;
    }
    resampler.process(bits.data(), n * 8, out);
  }
  resampler.flush(out);
  return out;
}

// One path's spectrum over the band the alias check looks at: 20 Hz to 0.45
// of the output rate, from one second in.
struct Spectrum {
  std::vector<double> power;
  double binHz = 0;
  std::size_t lo = 0;
  std::size_t hi = 0;
};

Spectrum spectrumOf(const std::vector<float>& pcm, int channels, std::uint32_t rate) {
  Spectrum s;
  s.power = fixtures::dsd::powerSpectrum(pcm, channels, 0, rate, fixtures::dsd::Window::BlackmanHarris7);
  s.binHz = rate / static_cast<double>((s.power.size() - 1) * 2);
  s.lo = static_cast<std::size_t>(20.0 / s.binHz) + 1;
  s.hi = std::min(static_cast<std::size_t>(0.45 * rate / s.binHz), s.power.size() - 1);
  return s;
}

// The tone and its harmonics, main lobe and a margin.
bool expected(const Spectrum& s, std::size_t k, double tone) {
  const double hz = static_cast<double>(k) * s.binHz;
  const double h = std::round(hz / tone);
  return h >= 1 && std::fabs(hz - h * tone) <= 12 * s.binHz;
}

double medianLine(const Spectrum& s, double tone) {
  std::vector<double> lines;
  for (std::size_t k = s.lo; k <= s.hi; ++k) {
    if (!expected(s, k, tone)) lines.push_back(s.power[k]);
  }
  std::nth_element(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(lines.size() / 2), lines.end());
  return lines[lines.size() / 2];
}

struct AliasFigures {
  double largestDb = -1000;  // the largest unexpected line, above the ideal path's median line
  double largestHz = 0;
  double excessDb = -1000;  // the most a 64-bin group holds beyond the ideal path's same group
  double excessHz = 0;
  double excessLevelDb = 0;  // that group's mean line against the tone's line
  double aliasDb = -1000;    // the line where a tone above the band would fold to, above the median line
};

AliasFigures aliasFigures(const Spectrum& s, const Spectrum& ideal, double tone, double amplitude, double floor,
                          double foldsTo) {
  AliasFigures f;
  // The line a sine of this amplitude makes through the window (its coherent
  // gain is the first term, 0.271, times the span).
  const double span = static_cast<double>((s.power.size() - 1) * 2);
  const double toneLine = std::pow(amplitude * 0.27105140069342 * span / 2.0, 2.0);
  for (std::size_t k = s.lo; k <= s.hi; ++k) {
    if (expected(s, k, tone)) continue;
    const double db = 10.0 * std::log10(s.power[k] / floor);
    if (db > f.largestDb) {
      f.largestDb = db;
      f.largestHz = static_cast<double>(k) * s.binHz;
    }
  }
  constexpr std::size_t kGroup = 64;
  for (std::size_t k = s.lo; k + kGroup <= s.hi; k += kGroup) {
    double mine = 0;
    double theirs = 0;
    bool clean = true;
    for (std::size_t i = k; i < k + kGroup; ++i) {
      clean = clean && !expected(s, i, tone);
      mine += s.power[i];
      theirs += ideal.power[i];
    }
    if (!clean) continue;
    const double db = 10.0 * std::log10(mine / theirs);
    if (db > f.excessDb) {
      f.excessDb = db;
      f.excessHz = (static_cast<double>(k) + kGroup / 2.0) * s.binHz;
      f.excessLevelDb = 10.0 * std::log10(mine / kGroup / toneLine);
    }
  }
  if (foldsTo > 0) {
    const auto at = static_cast<std::size_t>(std::llround(foldsTo / s.binHz));
    for (std::size_t k = at - 12; k <= at + 12; ++k) {
      f.aliasDb = std::max(f.aliasDb, 10.0 * std::log10(s.power[k] / floor));
    }
  }
  return f;
}

void aliasCheck(int order, const char* dir) {
  struct Case {
    std::uint32_t pcmRate;
    double tone;  // Hz
    double amplitude;
  };
  const Case cases[] = {{44100, 19000, 0.25}, {44100, 30000, 0.1}, {176400, 19000, 0.25}, {176400, 20000, 0.25}};
  std::printf(
      "\nalias check, 20 Hz - 0.45 fs; dB against the ideal decimation (the 1-bit stream straight through soxr):\n"
      "  largest: the largest line that is not the tone or a harmonic, above the ideal path's median line\n"
      "  excess: the most any 64-bin group holds beyond the ideal path's same group; re tone: that group's\n"
      "    mean line against the line the tone's amplitude makes\n"
      "  alias: the line where a tone above the band folds to, above the ideal path's median line\n");
  std::printf("%-7s %-6s %-11s %-11s %18s %18s %8s %8s\n", "rate", "out", "tone", "path", "largest dB @ kHz",
              "excess dB @ kHz", "re tone", "alias dB");
  for (const std::uint32_t rate : {2822400u, 5644800u}) {
    for (const Case& c : cases) {
      const fixtures::dsd::ModulatorOptions options{.rate = rate, .channels = 2, .seconds = kSeconds, .order = order};
      const auto stream = fixtures::dsd::sigmaDelta({{c.tone, c.amplitude}}, options);
      const Spectrum clean = spectrumOf(ideal(stream, rate, c.pcmRate), 1, c.pcmRate);
      const double floor = medianLine(clean, c.tone);
      const double foldsTo = c.tone > c.pcmRate / 2.0 ? c.pcmRate - c.tone : 0.0;
      const std::string name = "DSD" + std::to_string(rate / 44100);
      char tone[32];
      std::snprintf(tone, sizeof tone, "%.0fk %.0fdB", c.tone / 1000, fixtures::dsd::toDb(c.amplitude / 0.5));
      const auto show = [&](const char* path, const std::vector<float>& pcm, int channels) {
        if (pcm.empty()) {
          std::printf("%-7s %-6.1f %-11s %-11s failed\n", name.c_str(), c.pcmRate / 1000.0, tone, path);
          return;
        }
        const AliasFigures f =
            aliasFigures(spectrumOf(pcm, channels, c.pcmRate), clean, c.tone, c.amplitude, floor, foldsTo);
        char alias[16] = "-";
        if (foldsTo > 0) std::snprintf(alias, sizeof alias, "%.1f", f.aliasDb);
        std::printf("%-7s %-6.1f %-11s %-11s %9.1f @ %6.2f %9.2f @ %6.2f %8.1f %8s\n", name.c_str(), c.pcmRate / 1000.0,
                    tone, path, f.largestDb, f.largestHz / 1000, f.excessDb, f.excessHz / 1000, f.excessLevelDb, alias);
      };
      show("ideal", ideal(stream, rate, c.pcmRate), 1);
      show("quelda", ours(stream, rate, c.pcmRate), 2);
      show("ffmpeg+sox", reference(stream, rate, dir, c.pcmRate), 2);
    }
  }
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
  aliasCheck(order, dir);
  std::system((std::string("rm -rf ") + dir).c_str());
  return 0;
}
