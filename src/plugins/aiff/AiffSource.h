// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "plugins/common/pcm/PcmFileSource.h"

// Decoder of AIFF and AIFF-C files: big-endian (and "sowt" little-endian)
// integer PCM and 32-bit float; tags from an "ID3 " chunk.
class AiffSource : public PcmFileSource {
 public:
  AiffSource();
  ~AiffSource() override;

  bool checkExt(const char* extension) override;
  bool loadAudioInfo(const char* path, audioInfo_t& info, std::uint64_t& dataOffset, std::uint64_t& dataSize) override;
  bool loadAudioTagInfo(const char* path, audioTagInfo_t& tags) override;
  bool readAudioData() override;
  bool readAudioDataUseRAM() override;

 private:
  // Where starts land: whole frames times the channel count.
  std::uint64_t alignment() const;
  SampleLayout fileLayout = SampleLayout::IntBig;
};
