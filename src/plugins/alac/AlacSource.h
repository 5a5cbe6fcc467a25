// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "framework/AudioBase.h"

// Decoder of ALAC audio in MP4 files (".m4a"): its own walk of the box tree
// for the stream parameters, packet tables, audio data and text tags; each
// packet decoded by libavcodec. Positions are PCM byte positions; playback
// restarts at the start of the packet that holds a requested position.
class AlacSource : public AudioBase {
 public:
  static constexpr std::uint64_t BOX_HEADER_SIZE = 8;
  static constexpr int kMaxDepth = 32;
  static constexpr ErrorCode BoxFailed = ErrorCodes::InvalidHeader;
  static constexpr ErrorCode BadBox = ErrorCodes::InvalidBox;
  static constexpr ErrorCode NotAlac = ErrorCodes::UnsupportedStreamType;
  static constexpr ErrorCode DecodeFailed = ErrorCodes::DecodeFailed;

  AlacSource();
  ~AlacSource() override;

  bool checkExt(const char* extension) override;
  bool checkALACCodec(const char* path);
  bool loadAudioInfo(const char* path, audioInfo_t& info, std::uint64_t& dataOffset, std::uint64_t& dataSize) override;
  bool loadAudioTagInfo(const char* path, audioTagInfo_t& tags) override;
  bool prePlaying() override;
  bool readAudioData() override;
  bool readAudioDataUseRAM() override;

  // What the walk found, for tests.
  std::uint64_t getTotalBytes() const { return totalBytes; }
  const std::vector<std::uint64_t>& getFrameTable() const { return frameTable; }
  std::uint32_t getPacketCount() const { return packetCount; }
  std::uint32_t getReadSizeDataCount(std::uint64_t bytePosition) const;

 protected:
  bool seekProcessing(std::uint64_t& newPosition, std::uint64_t alignment) override;

  bool AnalyzeMP4FileFormat(audioInfo_t* info, audioTagInfo_t* tags, platform::File& f, std::uint64_t fileBytes);
  bool analizeChildBoxes(audioInfo_t* info, audioTagInfo_t* tags, platform::File& f, std::uint32_t parentType,
                         std::uint64_t bytes, std::uint64_t offset, int depth);
  std::int64_t analyzeMP4Box(audioInfo_t* info, audioTagInfo_t* tags, platform::File& f, std::uint32_t type,
                             std::uint64_t payloadOffset, std::uint64_t payloadSize, int depth);
  bool analyzeBoxHeader(platform::File& f, std::uint64_t& size, std::uint32_t& type);
  bool analizeMDHD(audioInfo_t* info, platform::File& f, std::uint64_t payloadSize);
  bool analizeSTSD(audioInfo_t* info, platform::File& f, std::uint64_t payloadOffset, std::uint64_t payloadSize);
  bool analizeSTTS(audioInfo_t* info, platform::File& f, std::uint64_t payloadOffset, std::uint64_t payloadSize);
  bool analizeSTSZ(platform::File& f, std::uint64_t payloadOffset, std::uint64_t payloadSize);
  bool analizeChunkOffsets(platform::File& f, std::uint64_t payloadOffset, std::uint64_t payloadSize, bool wide);
  bool analizeInfoTags(audioTagInfo_t* tags, platform::File& f, std::uint32_t type, std::uint64_t payloadOffset,
                       std::uint64_t payloadSize);
  bool checkAlacCodecChildBoxes(platform::File& f, std::uint64_t bytes, std::uint64_t offset, int depth);
  bool checkAlacCodecMP4Box(platform::File& f, std::uint32_t type, std::uint64_t payloadOffset,
                            std::uint64_t payloadSize, int depth);
  bool checkAlacCodecInStsdBox(platform::File& f, std::uint64_t payloadOffset, std::uint64_t payloadSize);
  // True when the chunk offset table agrees with packets laid end to end from
  // the start of "mdat" (or there is no table to disagree).
  bool packetsAreContiguous(platform::File& f);

  std::uint64_t totalBytes = 0;
  std::vector<std::uint64_t> frameTable;
  std::uint64_t sizeTablePos = 0;
  std::uint32_t packetCount = 0;
  std::uint64_t filePos = 0;
  std::uint32_t packetIndex = 0;
  std::uint64_t cookiePos = 0;
  std::uint32_t cookieSize = 0;
  bool codecFound = false;
  std::uint32_t framesPerPacket = 0;
  std::uint32_t decodeChannels = 0;
  std::uint32_t bytesPerFrame = 0;

 private:
  void resetWalk();
  bool positionOnPacket(std::uint32_t target);
  bool readPacketSize(std::uint32_t index, std::uint32_t& size);
  bool readCookie(std::vector<std::uint8_t>& cookie);

  std::uint64_t fileLength = 0;  // of the file being walked
  std::uint64_t mdatOffset = 0;  // payload of "mdat"
  std::uint64_t mdatSize = 0;
  bool haveMdat = false;
  std::vector<std::uint64_t> chunkOffsets;
};
