// SPDX-License-Identifier: GPL-3.0-or-later
// DSD to PCM conversion speed: one second of stereo DSD per iteration,
// reported as a multiple of real time (the benchmark runs on one thread).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "convert/DsdToPcm.h"
#include "fixtures/dsd/SigmaDelta.h"

namespace {

void BM_DsdToPcm(benchmark::State& state) {
  const auto dsdRate = static_cast<std::uint32_t>(state.range(0));
  const auto pcmRate = static_cast<std::uint32_t>(state.range(1));
  const auto stream = fixtures::dsd::sigmaDelta(
      {{1000, 0.5}}, fixtures::dsd::ModulatorOptions{.rate = dsdRate, .channels = 2, .seconds = 1.0});
  convert::DsdToPcm converter(2, dsdRate, pcmRate);
  if (!converter.ok()) {
    state.SkipWithError(converter.error().c_str());
    return;
  }
  std::vector<float> out;
  out.reserve(pcmRate * 4);
  constexpr std::size_t kBlock = 4096;  // what the host pulls at a time
  const std::size_t frames = stream.size() / 2;
  for (auto _ : state) {
    for (std::size_t at = 0; at < frames; at += kBlock) {
      out.clear();
      converter.process(stream.data() + at * 2, std::min(kBlock, frames - at), out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  // Seconds of audio per second of CPU time.
  state.counters["xRealtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DsdToPcm)
    ->Args({2822400, 352800})
    ->Args({2822400, 176400})
    ->Args({5644800, 352800})
    ->Args({5644800, 176400})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
