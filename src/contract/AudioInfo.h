// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Stream description filled by loadAudioInfo and copied whole by host and engine.
struct audioInfo_t {
  std::uint16_t formatType;
  std::uint16_t channels;
  std::uint32_t sampleCount;    // as the file states it, capped at 2^32 - 1; length is `duration`
  std::uint32_t sampleRate;     // delivered frames per second; DSD rate / 16 for DSD
  std::uint16_t bitsPerSample;  // 16, 24 or 32; 24 for DSD
  std::uint16_t blockAlign;
  std::uint32_t bitRate;
  std::uint32_t bytesPerSecond;
  double duration;
  std::uint16_t frameRatio;
  bool isFloat;
};
