// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "HostHarness.h"

namespace {

using namespace hosttest;

// A delivery thread pulls blocks without pause while the control thread
// seeks, pauses, removes, resets, stops and prepares again. Nothing may crash,
// deadlock or touch a deleted decoder (ThreadSanitizer and AddressSanitizer
// watch this test).
TEST(HostConcurrency, ControlCallsRaceTheDeliveryThread) {
  HostHarness h;
  h.host().setBlankDuration(0);
  fixtures::TempDir dir;
  const std::string a = makeWave(dir, "a.wav", 48000, 16, 2, 48000, 300);
  const std::string b = makeWave(dir, "b.wav", 48000, 16, 2, 24000, 500);
  ASSERT_TRUE(h.host().prepare(a.c_str(), idOf(1)));
  ASSERT_TRUE(h.host().prepare(b.c_str(), idOf(2)));
  h.host().setOutputable(true);

  std::atomic<bool> done{false};
  std::atomic<int> blocks{0};
  std::thread delivery([&] {
    while (!done.load()) {
      pullBlock(h.host(), 2, 32, 256);
      ++blocks;
    }
  });
  for (int round = 0; round < 40; ++round) {
    h.host().seek(static_cast<std::uint64_t>(round % 2));
    h.host().setPause(round % 3 == 0);
    h.host().setPause(false);
    h.host().getCurrentSeconds();
    switch (round % 4) {
      case 0: h.host().removePreLoadList(idOf(2)); break;
      case 1: h.host().resetPreload(); break;
      case 2: h.host().skipInvalidCurrent(); break;
      default: h.host().stop(); break;
    }
    h.host().prepare(a.c_str(), idOf(1));
    h.host().prepare(b.c_str(), idOf(2));
    h.host().setOutputable(true);
  }
  done = true;
  delivery.join();
  EXPECT_GT(blocks.load(), 0);
  EXPECT_TRUE(h.host().stop());
}

}  // namespace
