// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "framework/AudioBase.h"

class FlacStream;

// Decoder of FLAC files through libFLAC. The audio data of the description are
// the decoded PCM (offset 0, total samples x frame bytes), so positions and
// seeks are PCM byte positions that map to exact samples.
class FlacSource : public AudioBase {
 public:
  static constexpr ErrorCode DecoderFailed = ErrorCodes::DecodeFailed;

  FlacSource();
  ~FlacSource() override;

  bool checkExt(const char* extension) override;
  bool loadAudioInfo(const char* path, audioInfo_t& info, std::uint64_t& dataOffset, std::uint64_t& dataSize) override;
  bool loadAudioTagInfo(const char* path, audioTagInfo_t& tags) override;
  bool readAudioData() override;
  bool readAudioDataUseRAM() override;

 protected:
  bool seekProcessing(std::uint64_t& newPosition, std::uint64_t alignment) override;
  bool framePositions() const override { return true; }

 private:
  bool openStream(FlacStream& stream);

  // The decoder of the running read body; touched on the read thread only.
  FlacStream* stream_ = nullptr;
};
