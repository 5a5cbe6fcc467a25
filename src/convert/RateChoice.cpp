// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/RateChoice.h"

#include <cstdlib>

namespace convert {

// 11025 divides 44100 and all its multiples but not 48000 or its multiples. Zero is excluded
// explicitly, because 0 % 11025 is 0.
bool isCdFamily(std::uint32_t rate) { return rate != 0 && rate % 11025 == 0; }

std::uint32_t pcmRateForDsd(std::uint32_t dsdRate, const std::vector<std::uint32_t>& offered) {
  // Example: DSD64 at 2822400 gives a ceiling of 352800. With 88200, 96000, 352800 and 705600
  // offered, the result is 352800: 96000 is not CD-family and 705600 is above the ceiling.
  const std::uint32_t ceiling = dsdRate / 8;
  std::uint32_t best = 0;
  for (const std::uint32_t r : offered) {
    if (isCdFamily(r) && r <= ceiling && r > best) best = r;
  }
  return best;
}

std::uint32_t resampleTarget(std::uint32_t rate, const std::vector<std::uint32_t>& offered) {
  const bool family = isCdFamily(rate);
  std::uint32_t sameFamily = 0;
  std::uint32_t higher = 0;
  std::uint32_t highest = 0;
  const auto distance = [rate](std::uint32_t r) { return r > rate ? r - rate : rate - r; };
  for (const std::uint32_t r : offered) {
    if (r == 0) continue;
    // The nearest rate of the same family wins, and a tie goes to the higher one. Example: 88200
    // with 44100 and 176400 offered picks 44100, at distance 44100 against 88200.
    if (isCdFamily(r) == family && (sameFamily == 0 || distance(r) < distance(sameFamily) ||
                                    (distance(r) == distance(sameFamily) && r > sameFamily))) {
      sameFamily = r;
    }
    // higher is the smallest offered rate above the refused one, of either family. It is used only
    // when no same-family rate is offered.
    if (r > rate && (higher == 0 || r < higher)) higher = r;
    if (r > highest) highest = r;
  }
  if (sameFamily != 0) return sameFamily;
  if (higher != 0) return higher;
  // highest stays 0 when offered is empty or all zeros, which gives the 0 result.
  return highest;
}

}  // namespace convert
