// SPDX-License-Identifier: GPL-3.0-or-later
// Throughput of the streaming queue with a real writer thread feeding
// work-buffer-sized chunks and the reader taking device-block-sized pieces.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "framework/CommonBuffer.h"
#include "framework/PluginMemObjContainer.h"

namespace {

// Reader piece sizes of 4096 and 65536 bytes; the writer always offers whole work buffers.
void BM_RingThroughput(benchmark::State& state) {
  const auto readPiece = static_cast<std::uint32_t>(state.range(0));
  // 64 MiB passes through the ring on each iteration.
  constexpr std::uint64_t kBytesPerRun = 64ull << 20;
  std::vector<std::uint8_t> chunk(PluginMemObjContainer::kWorkBufferBytes, 0x33);
  std::vector<std::uint8_t> out(readPiece);
  for (auto _ : state) {
    // A new ring and storage on each iteration, so every run starts empty; the allocation falls
    // inside the measured wall time.
    CommonBuffer ring;
    ring.setStorage(std::unique_ptr<std::uint8_t[]>(new std::uint8_t[PluginMemObjContainer::kQueueBytes]),
                    PluginMemObjContainer::kQueueBytes);
    std::thread writer([&] {
      std::uint64_t sent = 0;
      while (sent < kBytesPerRun) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunk.size(), kBytesPerRun - sent));
        // A nonzero result ends the writer early, but markEnd is still called below.
        if (ring.waitForSpace(n) != 0) break;
        ring.write(chunk.data(), n);
        sent += n;
      }
      // The reader's loop runs only while waitForData returns zero; markEnd is the writer's signal
      // that nothing more follows.
      ring.markEnd();
    });
    std::uint64_t received = 0;
    while (ring.waitForData() == 0) {
      // Each read is made while holding the ring's own lock.
      std::lock_guard<PriorityMutex> guard(ring.lock());
      received += ring.read(out.data(), readPiece);
    }
    writer.join();
    benchmark::DoNotOptimize(received);
  }
  // Throughput assumes all 64 MiB arrived; received is kept only to stop the reads from being
  // optimised away.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytesPerRun));
}
BENCHMARK(BM_RingThroughput)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
