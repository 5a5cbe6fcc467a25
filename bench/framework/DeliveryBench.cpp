// SPDX-License-Identifier: GPL-3.0-or-later
// One device block through the decoder base's delivery paths, beside a plain
// memcpy of the same output bytes. The real-time budget of a 512-frame block
// at 384 kHz is 1.33 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "framework/AudioBase.h"
#include "framework/PluginMemObjContainer.h"

namespace {

// One device block: 512 stereo frames, delivered as 32-bit samples.
constexpr int kFrames = 512;
constexpr int kChannels = 2;
constexpr int kOutBits = 32;

// Delivery only: the data are put in place by the benchmark, not read from a file.
class BlockSource : public AudioBase {
 public:
  // Describes a 384 kHz stereo stream at the given depth: for 24 bits, blockAlign is 2 * 24 / 8 =
  // 6 and bytesPerSecond is 2,304,000.
  explicit BlockSource(int bits) {
    setIdentity(0x80, 1, "BENCH", "bench");
    audioInfo_t i{};
    i.channels = kChannels;
    i.bitsPerSample = static_cast<std::uint16_t>(bits);
    i.sampleRate = 384000;
    i.blockAlign = static_cast<std::uint16_t>(kChannels * bits / 8);
    i.bytesPerSecond = i.sampleRate * i.blockAlign;
    i.duration = 1000.0;
    setAudioInfo(i, {}, 0, 0);
    initialize();
  }
  // The file loading hooks all return false; this benchmark supplies the data itself and never
  // reaches them.
  bool checkExt(const char*) override { return false; }
  bool loadAudioInfo(const char*, audioInfo_t&, std::uint64_t&, std::uint64_t&) override { return false; }
  bool loadAudioTagInfo(const char*, audioTagInfo_t&) override { return false; }
  bool readAudioData() override { return false; }
  bool readAudioDataUseRAM() override { return false; }
  // Gives the benchmark access to the RAM store so it can fill it before timing.
  RamExpandBuffer& store() { return ramStore; }
};

// Each plane holds 512 * 4 = 2048 bytes, one channel of 32-bit output. The pointers are taken from
// left and right, which are declared, and so built, before them.
struct Planes {
  std::vector<std::uint8_t> left = std::vector<std::uint8_t>(kFrames * 4);
  std::vector<std::uint8_t> right = std::vector<std::uint8_t>(kFrames * 4);
  unsigned char* pointers[2] = {left.data(), right.data()};
};

void BM_CreateBufferData(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  // 2048 bytes at 16 bits and 3072 at 24 bits.
  const std::size_t blockBytes = static_cast<std::size_t>(kFrames * kChannels * bits / 8);
  BlockSource source(bits);
  PluginMemObjContainer container;
  source.setMemoryObject(&container);
  std::vector<std::uint8_t> input(blockBytes, 0x5A);
  Planes out;
  for (auto _ : state) {
    // The block is written into the container's buffer before the clock starts, so only delivery
    // is timed.
    container.buffer.write(input.data(), static_cast<std::uint32_t>(blockBytes));
    const auto start = std::chrono::steady_clock::now();
    const int r = source.createBufferData(out.pointers, kFrames * 4, 2, 0, kFrames, kOutBits, true);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(r);
    // UseManualTime makes this interval the reported time, which leaves the buffer write out.
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetLabel(bits == 16 ? "16->32" : "24->32");
}
BENCHMARK(BM_CreateBufferData)->Arg(16)->Arg(24)->UseManualTime();

void BM_CreateBufferDataUseRAM(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  const std::uint64_t frameBytes = static_cast<std::uint64_t>(kChannels * bits / 8);
  const std::uint64_t blocks = 2048;
  BlockSource source(bits);
  RamExpandBuffer& store = source.store();
  // 2048 blocks of 512 frames: at 24 bits, 2048 * 512 * 6 = 6,291,456 bytes.
  store.allocate(blocks * kFrames * frameBytes, kChannels, 384000, static_cast<std::uint64_t>(bits / 8));
  std::vector<std::uint8_t> input(kFrames * frameBytes, 0x5A);
  for (std::uint64_t b = 0; b < blocks; ++b) {
    bool newSecond = false;
    store.write(input.data(), input.size(), newSecond);
  }
  Planes out;
  for (auto _ : state) {
    // Rewinds once the reader reaches the end, outside the timed span, so every timed call has a
    // full block to read.
    if (store.isAtEnd()) store.setReadPosition(0.0);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = source.createBufferDataUseRAM(out.pointers, kFrames * 4, 2, kFrames, kOutBits, true);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ok);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetLabel(bits == 16 ? "16->32" : "24->32");
}
BENCHMARK(BM_CreateBufferDataUseRAM)->Arg(16)->Arg(24)->UseManualTime();

// The floor: copying the block's output bytes and nothing else.
void BM_MemcpyOutputBytes(benchmark::State& state) {
  // 4096 bytes, enough for both planes of 2048 bytes.
  std::vector<std::uint8_t> source(kFrames * kChannels * 4, 0x5A);
  Planes out;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(out.left.data(), source.data(), out.left.size());
    std::memcpy(out.right.data(), source.data() + out.left.size(), out.right.size());
    // ClobberMemory sits inside the timed span so that the copies cannot be moved or dropped out
    // of it.
    benchmark::ClobberMemory();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}
BENCHMARK(BM_MemcpyOutputBytes)->UseManualTime();

}  // namespace
