// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The runtime's classic unseeded rand(): x = x * 214013 + 2531011, returning
// bits 16..30. Starting from 1 every run, so a run's shuffles repeat exactly.
class ShuffleRandom {
 public:
  int next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }

 private:
  std::uint32_t state_ = 1;
};
