// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "framework/AudioBase.h"

class AvStream;

// Decoder of the audio formats the other plug-ins leave out, through
// libavformat and libavcodec. Like FlacSource, the audio data of the
// description are the decoded PCM (offset 0, frames x frame bytes).
class AvSource : public AudioBase {
 public:
  AvSource();
  ~AvSource() override;

  bool checkExt(const char* extension) override;
  bool loadAudioInfo(const char* path, audioInfo_t& info, std::uint64_t& dataOffset, std::uint64_t& dataSize) override;
  bool loadAudioTagInfo(const char* path, audioTagInfo_t& tags) override;
  bool readAudioData() override;
  bool readAudioDataUseRAM() override;

  static const char* const kExtensions[];

 protected:
  bool seekProcessing(std::uint64_t& newPosition, std::uint64_t alignment) override;
  bool framePositions() const override { return true; }

 private:
  bool openStream(AvStream& stream, const char* path, bool wantTags);

  // The decoder of the running read body; touched on the read thread only.
  AvStream* stream_ = nullptr;
};
