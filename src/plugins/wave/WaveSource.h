// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "plugins/common/pcm/PcmFileSource.h"

// Decoder of RIFF/WAVE files, and RF64/BW64 for data past 4 GB: unsigned
// 8-bit, 16-, 24- and 32-bit integer PCM and 32-bit float, plain or
// WAVE_FORMAT_EXTENSIBLE; tags from the LIST/INFO chunk.
class WaveSource : public PcmFileSource {
 public:
  WaveSource();
  ~WaveSource() override;

  bool checkExt(const char* extension) override;
  bool loadAudioInfo(const char* path, audioInfo_t& info, std::uint64_t& dataOffset, std::uint64_t& dataSize) override;
  bool loadAudioTagInfo(const char* path, audioTagInfo_t& tags) override;
  bool readAudioData() override;
  bool readAudioDataUseRAM() override;

 private:
  void chooseLayout();
};
