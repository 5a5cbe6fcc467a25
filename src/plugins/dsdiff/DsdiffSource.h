// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "plugins/common/dsd/DsdBlockOutput.h"

// DSDIFF files: the sound data already are the interleaved MSB-first stream
// and go to delivery unchanged.
class DsdiffSource : public DsdBlockOutput {
 public:
  DsdiffSource();
  ~DsdiffSource() override;
  DsdiffSource(const DsdiffSource&) = delete;
  DsdiffSource& operator=(const DsdiffSource&) = delete;

  bool checkExt(const char* extension) override;
  bool readAudioData() override;
  bool readAudioDataUseRAM() override;
  bool loadAudioInfo(const char* path, audioInfo_t& info, std::uint64_t& dataOffset, std::uint64_t& dataSize) override;
  bool loadAudioTagInfo(const char* path, audioTagInfo_t& tags) override;
};
