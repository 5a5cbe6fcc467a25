// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

#include "contract/AudioInfo.h"
#include "contract/ErrorCode.h"

// The fixed DSD, fmt and data chunk headers at the start of a DSF file.
struct DsfHeader {
  static constexpr std::size_t kBytes = 92;

  std::uint64_t metadataPointer = 0;
  std::uint32_t channels = 0;
  std::uint32_t sampleRate = 0;  // DSD rate
  std::uint64_t sampleCount = 0;
  std::uint64_t dataOffset = 0;
  std::uint64_t dataSize = 0;
};

// Checks the header bytes (n of them were read; missing ones count as zero)
// in file order; the first failure decides the code. The audio data size is
// kept inside the file, so a broken size never sizes anything beyond it.
ErrorCode parseDsfHeader(const std::uint8_t* bytes, std::size_t n, std::uint64_t fileSize, DsfHeader& out);

void describeDsf(const DsfHeader& header, audioInfo_t& info);
