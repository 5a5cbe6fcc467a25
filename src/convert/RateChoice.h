// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace convert {

// True for 44.1 kHz and its multiples (DSD-derived PCM lives there).
bool isCdFamily(std::uint32_t rate);

// The rate DSD becomes: the highest 44.1 kHz-family rate the device offers,
// never above what the decimator gives (dsdRate / 8). 0 when none fits.
std::uint32_t pcmRateForDsd(std::uint32_t dsdRate, const std::vector<std::uint32_t>& offered);

// The rate a refused PCM rate is resampled to: the nearest offered rate of the
// same family, else the nearest higher rate, else the highest offered. 0 when
// nothing is offered.
std::uint32_t resampleTarget(std::uint32_t rate, const std::vector<std::uint32_t>& offered);

}  // namespace convert
