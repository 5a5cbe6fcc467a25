// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>

// Delays and faults a test program can ask of the modules it loads: a device
// start held back, a source that stalls mid-track, a slow preparation. The
// modules find them through quelda_test_hooks(), a weak symbol that only a
// test program (or the test library it preloads into a tool) defines; in the
// shipped program it is absent and every hook is off.
namespace quelda {

struct TestHooks {
  // start() pauses this long right after the driver has started, as if the
  // starting thread had lost the processor there.
  std::atomic<long> deviceStartDelayMs{0};
  // Once a file source's read reaches this data byte and its queue has run
  // empty, it pauses this long (a stalled disk or network share); once.
  std::atomic<std::uint64_t> sourceStallAtByte{0};
  std::atomic<long> sourceStallMs{0};
  // Each track's preparation takes this much longer.
  std::atomic<long> prepareDelayMs{0};
};

}  // namespace quelda

extern "C" __attribute__((weak, visibility("default"))) quelda::TestHooks* quelda_test_hooks();

namespace quelda {

// The hooks of the running test program, or null.
inline TestHooks* testHooks() { return quelda_test_hooks != nullptr ? quelda_test_hooks() : nullptr; }

// One hook's value, 0 when no test program asks for it.
template <typename T>
T testHook(std::atomic<T> TestHooks::*field) {
  TestHooks* hooks = testHooks();
  return hooks != nullptr ? (hooks->*field).load() : T{};
}

}  // namespace quelda
