// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/common/pcm/PcmFileSource.h"

#include "plugins/common/pcm/PcmSamples.h"

// Reads n bytes and turns them into little-endian integers in place; the result is the byte count
// read, and a trailing partial sample is left unconverted.
std::size_t PcmFileSource::readChunk(std::uint8_t* dest, std::size_t n) {
  switch (layout) {
    case SampleLayout::IntLittle: return file.read(dest, n);
    case SampleLayout::IntBig: {
      const std::size_t got = file.read(dest, n);
      pcm::swapSamples(dest, got, info.bitsPerSample / 8u);
      return got;
    }
    case SampleLayout::Unsigned8: {
      const std::size_t got = file.read(dest, n);
      pcm::unsignedToSigned8(dest, got);
      return got;
    }
    case SampleLayout::FloatLittle:
    case SampleLayout::FloatBig: {
      // The raw buffer holds the file bytes, the work buffer the integers.
      std::uint8_t* raw = dest == rawBuffer ? workBuffer : rawBuffer;
      const std::size_t got = file.read(raw, n);
      if (layout == SampleLayout::FloatBig) pcm::swapSamples(raw, got, 4);
      pcm::floatsToInt32(raw, got, dest);
      return got;
    }
  }
  // Only reached for a value outside the listed layouts.
  return 0;
}
