// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

#include "contract/ErrorCode.h"

// Pure pieces of the AIFF/AIFF-C container: the 80-bit sample rate and the
// compression types this player decodes.
namespace aiff {

inline constexpr ErrorCode UnsupportedStreamType = ErrorCodes::UnsupportedStreamType;

enum class Encoding { BigEndianInt, LittleEndianInt, BigEndianFloat };

// IEEE 754 80-bit extended, big-endian, to double: same sign, exponent
// rebiased into 11 bits, the explicit integer bit dropped and the low 11
// mantissa bits truncated. Zero, denormals, infinities and NaN get no special
// treatment.
double extendedToDouble(const std::uint8_t* tenBytes);

// The sample rate an 80-bit value gives: the double truncated, or 0 when it
// is not a number from 0 to 2^32 - 1.
std::uint32_t sampleRateOf(const std::uint8_t* tenBytes);

// The encoding of an AIFC compression type; nothing for a type that would
// need a codec (or is unknown).
std::optional<Encoding> encodingOf(const std::uint8_t* fourCc);

}  // namespace aiff
