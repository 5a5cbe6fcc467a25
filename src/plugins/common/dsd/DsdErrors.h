#pragma once

#include "contract/ErrorCode.h"

// Codes the DSD containers raise beyond the framework's own.
namespace DsdErrorCodes {
inline constexpr ErrorCode UnsupportedBitDepth = 0x020200;
inline constexpr ErrorCode UnsupportedSampleRate = 0x020300;
inline constexpr ErrorCode InvalidChunkSize = 0x030200;
}  // namespace DsdErrorCodes

namespace dsd {
constexpr bool isDsdRate(unsigned long fs) { return fs == 2822400 || fs == 5644800 || fs == 11289600; }
}  // namespace dsd
