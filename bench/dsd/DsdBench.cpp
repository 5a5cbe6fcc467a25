// SPDX-License-Identifier: GPL-3.0-or-later
// DSF block conversion and DoP packing beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "plugins/common/dsd/DsdTransforms.h"
#include "samples/DopPacking.h"

namespace {

// Fills n bytes from a linear congruential generator seeded with 1, keeping the top byte of each
// state, so every run and every benchmark gets the same input.
std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::uint32_t s = 1;
  for (auto& b : v) {
    s = s * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(s >> 24);
  }
  return v;
}

// One read chunk: the largest whole number of groups in a work buffer.
std::size_t chunkFor(int channels) { return 294912 / (channels * 4096u) * (channels * 4096u); }

void BM_DsfConvert(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  // 294912 is 72 groups of 4096 bytes, and 72 divides by 1, 2 and 6, so n is 294912 bytes for each
  // registered channel count (6 channels: 294912 / 24576 = 12 groups).
  const std::size_t n = chunkFor(channels);
  const auto in = pattern(n);
  std::vector<std::uint8_t> out(n);
  for (auto _ : state) {
    // DoNotOptimize on the result keeps the conversion from being discarded as dead code.
    benchmark::DoNotOptimize(dsd::dsfBlocksToStream(in.data(), n, channels, false, out.data()));
    benchmark::ClobberMemory();
  }
  // Counting the input bytes, the same n that BM_DsfMemcpy copies, makes the two byte rates
  // directly comparable.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_DsfConvert)->Arg(1)->Arg(2)->Arg(6);

// The floor for BM_DsfConvert: the same chunk size and pattern, copied with nothing done to it.
void BM_DsfMemcpy(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  const std::size_t n = chunkFor(channels);
  const auto in = pattern(n);
  std::vector<std::uint8_t> out(n);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_DsfMemcpy)->Arg(1)->Arg(2)->Arg(6);

// A device buffer of 4096 DoP frames, stereo; bytes counted are stream bytes consumed.
void BM_DopPack(benchmark::State& state) {
  // Output bytes per DoP frame for each plane, 2, 3 or 4.
  const int bytesOut = static_cast<int>(state.range(0));
  const int frames = 4096;
  // 4096 frames of 4 stream bytes each, 16384 bytes in all.
  const auto stream = pattern(static_cast<std::size_t>(frames) * 4);
  // Each plane takes frames * bytesOut bytes, such as 12288 for 3 bytes out.
  std::vector<std::uint8_t> left(static_cast<std::size_t>(frames * bytesOut));
  std::vector<std::uint8_t> right(left.size());
  std::uint8_t* out[] = {left.data(), right.data()};
  for (auto _ : state) {
    dsd::packDop(stream.data(), frames, 2, out, 2, 0, bytesOut);
    benchmark::ClobberMemory();
  }
  // Throughput is measured in stream bytes consumed, not bytes written, so the 2, 3 and 4 byte
  // runs and BM_DopMemcpy share one unit.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_DopPack)->Arg(2)->Arg(3)->Arg(4);

// The floor for BM_DopPack: a plain copy of the same 16384 stream bytes.
void BM_DopMemcpy(benchmark::State& state) {
  const auto stream = pattern(4096 * 4);
  std::vector<std::uint8_t> out(stream.size());
  for (auto _ : state) {
    std::memcpy(out.data(), stream.data(), stream.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_DopMemcpy);

}  // namespace
