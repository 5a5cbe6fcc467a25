// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "contract/ErrorCode.h"

// Codes the DSD containers raise beyond the framework's own.
namespace DsdErrorCodes {
inline constexpr ErrorCode UnsupportedBitDepth = ErrorCodes::UnsupportedBitDepth;
inline constexpr ErrorCode UnsupportedSampleRate = ErrorCodes::UnsupportedSampleRate;
inline constexpr ErrorCode InvalidChunkSize = ErrorCodes::InvalidChunkSize;
}  // namespace DsdErrorCodes

namespace dsd {
// DSD64 to DSD1024: 64 to 1024 times 44.1 kHz.
constexpr bool isDsdRate(unsigned long fs) {
  return fs == 2822400 || fs == 5644800 || fs == 11289600 || fs == 22579200 || fs == 45158400;
}
}  // namespace dsd
