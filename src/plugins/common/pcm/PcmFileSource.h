// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/AudioBase.h"

// Common read side of the plug-ins whose audio data are plain PCM or float
// samples in one contiguous region of the file (WAVE, AIFF): the base's read
// bodies, with the samples turned into little-endian integers on the way.
class PcmFileSource : public AudioBase {
 protected:
  enum class SampleLayout { IntLittle, IntBig, FloatLittle, FloatBig, Unsigned8 };

  std::size_t readChunk(std::uint8_t* dest, std::size_t n) override;
  // A stored frame is a delivered frame unless the samples change width on the way.
  bool framePositions() const override {
    return info.blockAlign != 0 && info.blockAlign == info.channels * (info.bitsPerSample / 8u);
  }

  SampleLayout layout = SampleLayout::IntLittle;
};
