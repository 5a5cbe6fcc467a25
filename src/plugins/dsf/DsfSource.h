// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "plugins/common/dsd/DsdBlockOutput.h"

// DSF files: per-channel blocks of 4096 LSB-first bytes, turned into the
// interleaved MSB-first stream a whole block group at a time.
class DsfSource : public DsdBlockOutput {
 public:
  DsfSource();
  ~DsfSource() override;
  DsfSource(const DsfSource&) = delete;
  DsfSource& operator=(const DsfSource&) = delete;

  bool checkExt(const char* extension) override;
  bool readAudioData() override;
  bool readAudioDataUseRAM() override;
  bool loadAudioInfo(const char* path, audioInfo_t& info, std::uint64_t& dataOffset, std::uint64_t& dataSize) override;
  bool loadAudioTagInfo(const char* path, audioTagInfo_t& tags) override;

 protected:
  bool seekProcessing(std::uint64_t& newPosition, std::uint64_t alignment) override;

 private:
  std::uint64_t groupBytes() const;
  std::uint64_t chunkBytes() const;
};
