// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <string>

#include "platform/config/IniFile.h"

namespace {

// Builds `sections` blocks of one header and three keys each. For example, 2 gives "[device 0]"
// and "[device 1]", so parse time can be measured against section count with the per-section
// content held constant.
std::string manySections(int sections) {
  std::string text;
  for (int i = 0; i < sections; ++i) {
    text += "[device " + std::to_string(i) + "]\nbackend=virtual\nrates=44100,48000\nchannels=2\n";
  }
  return text;
}

// A devices.ini or drivers.ini that has grown large: one parse of the whole file.
void BM_IniParseSections(benchmark::State& state) {
  const std::string text = manySections(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    platform::IniFile file = platform::IniFile::parse(text);
    // DoNotOptimize on the section count keeps the parsed result in use, so the parse is not
    // dropped as dead code.
    benchmark::DoNotOptimize(file.sections().size());
  }
  // Each section counts as one item, so the reported rate is sections parsed per second over all
  // iterations.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IniParseSections)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// One section with many keys.
void BM_IniParseKeys(benchmark::State& state) {
  std::string text = "[s]\n";
  // Keys key0 … keyN-1 all sit under the single header `[s]`, with values equal to their index.
  // This isolates per-key cost from per-section cost.
  for (int i = 0; i < state.range(0); ++i) text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  for (auto _ : state) {
    platform::IniFile file = platform::IniFile::parse(text);
    benchmark::DoNotOptimize(file.sections().size());
  }
}
BENCHMARK(BM_IniParseKeys)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
