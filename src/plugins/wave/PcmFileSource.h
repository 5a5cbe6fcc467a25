#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/AudioBase.h"

// Common read side of the plug-ins whose audio data are plain PCM or float
// samples in one contiguous region of the file (WAVE, AIFF). Each read chunk
// is a whole number of frames, so the queue between the read thread and
// delivery never holds a partial frame except at the very end of the data.
class PcmFileSource : public AudioBase {
 protected:
  enum class SampleLayout { IntLittle, IntBig, FloatLittle, FloatBig };

  // Streaming body: starts at a multiple of startAlignment, seeks to multiples of seekAlignment.
  bool streamFrames(std::uint64_t startAlignment, std::uint64_t seekAlignment);
  // Bytes of the largest whole number of frames that fits a work buffer.
  std::size_t chunkBytes() const;

  std::size_t readChunk(std::uint8_t* dest, std::size_t n) override;

  SampleLayout layout = SampleLayout::IntLittle;
};
