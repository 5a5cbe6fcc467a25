// SPDX-License-Identifier: GPL-3.0-or-later
// Float to integer samples: the conversion the device fill and the renders
// use, beside the same rounding done with a library call per sample (the
// form it replaced), on one second of 352.8 kHz stereo.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "convert/PcmInteger.h"

namespace {

constexpr std::size_t kSamples = 352800 * 2;

std::vector<float> signal() {
  std::vector<float> v(kSamples);
  std::uint32_t s = 1;
  for (auto& x : v) {
    s = s * 1664525u + 1013904223u;
    x = (static_cast<float>(s >> 8) / 16777216.0f) * 2.2f - 1.1f;
  }
  return v;
}

void libraryFormula(const float* in, std::size_t count, int bits, std::uint8_t* out) {
  const int bytes = bits / 8;
  for (std::size_t i = 0; i < count; ++i) {
    const double scale = std::ldexp(1.0, bits - 1);
    double v = std::nearbyint(static_cast<double>(in[i]) * scale);
    if (v > scale - 1.0) v = scale - 1.0;
    if (v < -scale) v = -scale;
    const auto word = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    for (int b = 0; b < bytes; ++b) *out++ = static_cast<std::uint8_t>(word >> (8 * b));
  }
}

void BM_LibraryFormula(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  const auto in = signal();
  std::vector<std::uint8_t> out(kSamples * 4);
  for (auto _ : state) {
    libraryFormula(in.data(), in.size(), bits, out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSamples));
}
BENCHMARK(BM_LibraryFormula)->Arg(16)->Arg(24)->Arg(32);

void BM_FloatToInteger(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  const auto in = signal();
  std::vector<std::uint8_t> out(kSamples * 4);
  for (auto _ : state) {
    convert::floatToInteger(in.data(), in.size(), bits, out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSamples));
}
BENCHMARK(BM_FloatToInteger)->Arg(16)->Arg(24)->Arg(32);

// One channel of interleaved stereo, as the converted-source fill reads its ring.
void BM_FloatToIntegerOneChannel(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  const auto in = signal();
  std::vector<std::uint8_t> out(kSamples * 2);
  for (auto _ : state) {
    convert::floatToInteger(in.data(), 2, kSamples / 2, bits, out.data());
    convert::floatToInteger(in.data() + 1, 2, kSamples / 2, bits, out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSamples));
}
BENCHMARK(BM_FloatToIntegerOneChannel)->Arg(24)->Arg(32);

}  // namespace
