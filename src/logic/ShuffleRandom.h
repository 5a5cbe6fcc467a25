// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <random>

// The shuffle's generator: seeded afresh every run, so orders differ from run
// to run, and a choice among n is uniform for any n a playlist can have.
class ShuffleRandom {
 public:
  ShuffleRandom() : ShuffleRandom(freshSeed()) {}
  explicit ShuffleRandom(std::uint64_t seed) : engine_(seed) {}

  // Uniform over [0, n) for n > 0: draws below 2^64 mod n are drawn again,
  // so every remainder is equally likely (no modulo bias).
  std::uint64_t below(std::uint64_t n) {
    const std::uint64_t skip = (0 - n) % n;
    std::uint64_t x = engine_();
    while (x < skip) x = engine_();
    return x % n;
  }

 private:
  static std::uint64_t freshSeed() {
    std::random_device device;
    return static_cast<std::uint64_t>(device()) << 32 ^ device();
  }

  std::mt19937_64 engine_;
};
