// SPDX-License-Identifier: GPL-3.0-or-later
// What a fill may do on the device thread: no heap allocation, across a
// gapless join and the end of the list.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "HostHarness.h"

// The replacements below pair malloc with free; GCC sees only the new/delete names.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Allocations made by a thread while its flag is set. Every module in the
// process allocates through these operators, the decoder host's and the
// plug-ins' included.
thread_local bool counting = false;
std::atomic<int> allocations{0};

std::array<std::atomic<int>, 16> stateCounts{};

void countState(std::uint64_t, State state, void*, unsigned, const TrackId*) {
  if (state >= 0 && static_cast<std::size_t>(state) < stateCounts.size())
    ++stateCounts[static_cast<std::size_t>(state)];
}

}  // namespace

// Every plain form is replaced, so that whatever a module news (nothrow and
// arrays included) is freed by the same pair; a sanitizer's own operators
// would otherwise meet our free.
namespace {
void* counted(std::size_t n) noexcept {
  if (counting) ++allocations;
  return std::malloc(n == 0 ? 1 : n);
}
}  // namespace

void* operator new(std::size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace hosttest;

TEST(FillPath, AllocatesNothingThroughAJoinAndTheEnd) {
  HostHarness h;
  fixtures::TempDir dir;
  const std::string a = makeWave(dir, "a.wav", 44100, 16, 2, 5000, 300);
  const std::string b = makeWave(dir, "b.wav", 44100, 16, 2, 20000, 500);
  IDecoderHost& host = h.host();
  host.setBlankDuration(0);
  host.setFillWaitLimit(2900);  // a quarter of a 512-frame period at 44.1 kHz
  host.setCallback(&countState, nullptr);
  for (auto& n : stateCounts) n = 0;

  // The counter sees allocations made inside the module: preparing allocates.
  counting = true;
  ASSERT_TRUE(host.prepare(a.c_str(), idOf(1)));
  counting = false;
  ASSERT_GT(allocations.load(), 0);
  ASSERT_TRUE(host.prepare(b.c_str(), idOf(2)));
  host.setOutputable(true);

  constexpr int kFrames = 512;
  std::vector<std::vector<unsigned char>> planes(2, std::vector<unsigned char>(kFrames * 4));
  std::vector<unsigned char*> pointers = {planes[0].data(), planes[1].data()};
  allocations = 0;
  int fills = 0;
  for (; fills < 1000 && stateCounts[NoMoreTracks] == 0; ++fills) {
    counting = true;
    const bool filled = host.createBufferData(pointers.data(), kFrames * 4, 2, kFrames, 32, true);
    counting = false;
    ASSERT_TRUE(filled);
  }
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_EQ(stateCounts[NextTrackStarted].load(), 1);
  EXPECT_EQ(stateCounts[NoMoreTracks].load(), 1);
  EXPECT_GE(fills, 25000 / kFrames);
  host.stop();
}

}  // namespace
