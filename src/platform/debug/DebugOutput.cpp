// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/debug/DebugOutput.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {
std::atomic<bool> enabled{false};
}

void setDebugOutputEnabled(bool on) { enabled.store(on, std::memory_order_relaxed); }

bool debugOutputEnabled() { return enabled.load(std::memory_order_relaxed); }

void debugOutput(const char* text) {
  if (!enabled.load(std::memory_order_relaxed) || text == nullptr) return;
  // One write call per line keeps lines from different threads whole.
  const size_t len = std::strlen(text);
  ssize_t ignored = ::write(STDERR_FILENO, text, len);
  (void)ignored;
}
}  // namespace platform
