// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "framework/AudioBase.h"
#include "platform/mp3/AcmCodec.h"

// Decoder of MPEG-1, MPEG-2 and MPEG-2.5 Layer III files. The container work is its own: ID3v2 and
// ID3v1 tags, the first frame, the Xing/"Info", LAME and VBRI tags, a seek
// table and the stream length. Frames are decoded by the ACM-shaped codec
// layer into 16-bit interleaved PCM. Positions in the audio data are file
// byte offsets; seeks go through the seek table. When trimming is on and the
// file has a LAME tag, the encoder delay plus the decoder's own delay is cut
// from the start and the padding from the end, as a gapless decoder would;
// seeks then land on exact samples of the trimmed track.
class Mp3Source : public AudioBase {
 public:
  static constexpr ErrorCode UnsupportedStreamType = ErrorCodes::UnsupportedStreamType;
  static constexpr ErrorCode NoFrameFound = ErrorCodes::NoFrameFound;
  static constexpr ErrorCode ReservedVersion = ErrorCodes::ReservedVersion;
  static constexpr ErrorCode ReservedLayer = ErrorCodes::ReservedLayer;
  static constexpr ErrorCode DecoderFailed = ErrorCodes::DecodeFailed;
  static constexpr std::uint32_t kMaxChunk = 0x48000;
  // What libmpg123's layer III synthesis lags behind the encoder's input.
  static constexpr std::uint32_t kDecoderDelay = 529;
  // Frames decoded and dropped ahead of a seek target, to refill the bit
  // reservoir and the overlap of the frame the target lies in.
  static constexpr std::uint32_t kPrimeFrames = 4;

  // The kept part of the decoded stream, in samples counted from the first
  // audio frame; off when nothing is trimmed.
  struct Trim {
    bool on = false;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
  };

  // [version][sampling-rate code], [version][layer], [version][layer][bit-rate code]; -1 reserved.
  static const int _samplingRateTable[3][4];
  static const int _sampleCountTable[3][4];
  static const int _bitRateTable[3][3][16];

  struct MP3FrameHeaderInfo {
    std::uint32_t version;
    std::uint32_t layer;
    std::uint32_t bitRate;
    std::uint32_t samplingRate;
    std::uint32_t channels;
    std::uint32_t padding;
    std::uint32_t samplesPerFrame;
  };
  struct ID3V2TagInfo {
    std::uint32_t size;
    bool unsynchronisation;
    bool extendedHeader;
    bool footer;
  };
  struct ID3V1TagInfo {
    std::uint32_t size;
  };
  struct LAMETagInfo {
    char encoder[10];
    std::uint32_t reserved[3];
    std::uint32_t delay;
    std::uint32_t padding;
  };

  Mp3Source();
  ~Mp3Source() override;

  bool checkExt(const char* extension) override;
  bool loadAudioInfo(const char* path, audioInfo_t& info, std::uint64_t& dataOffset, std::uint64_t& dataSize) override;
  bool loadAudioTagInfo(const char* path, audioTagInfo_t& tags) override;
  bool prePlaying() override;
  bool readAudioData() override;
  bool readAudioDataUseRAM() override;

  bool getID3V2Header(platform::File& f, ID3V2TagInfo& tag);
  bool getID3V1Header(platform::File& f, ID3V1TagInfo& tag);
  bool analyzeFrameHeader(platform::File& f, MP3FrameHeaderInfo& header);
  bool parseXingTag(platform::File& f, std::uint32_t channels, bool& isXing, bool& isLame, std::uint64_t& frameCount,
                    LAMETagInfo& lame, bool mpeg1 = true);
  bool parseLAMETag(platform::File& f, LAMETagInfo& lame, bool& isLame);
  bool parseVbriTag(platform::File& f, bool& isVbri, std::uint64_t& frameCount);
  bool analyzeFrameHeaderInfos(platform::File& f, std::uint64_t fileBytes, std::uint64_t id3v2Size,
                               std::uint64_t id3v1Size, MP3FrameHeaderInfo& header, double& duration,
                               std::uint64_t& firstFrame, std::uint64_t& frameCount);
  bool analyzeHeaderForWin(const MP3FrameHeaderInfo& header);

  using AudioBase::seek;
  bool seek(std::uint64_t& position, double ratio);
  std::uint64_t getSeekPosition(double ratio) const;
  void initTocTable(std::uint64_t entries);
  static unsigned big2little(unsigned length, const std::uint8_t* bytes);
  // Bytes of a frame: the skip distance of the search, and the CBR frame count.
  static std::uint32_t frameLength(const MP3FrameHeaderInfo& header);

  // What the analysis found, for tests.
  const std::vector<std::uint64_t>& getTocTable() const { return toc; }
  std::uint64_t getFrameCount() const { return frameCount_; }
  const LAMETagInfo& getLameTag() const { return lameTag; }
  const Trim& getTrim() const { return trim_; }

 protected:
  bool seekProcessing(std::uint64_t& newPosition, std::uint64_t alignment) override;

 private:
  bool analyze(platform::File& f, std::uint64_t fileBytes, MP3FrameHeaderInfo& header, double& duration,
               std::uint64_t& firstFrame, std::uint64_t& id3v1Size);
  bool readId3v1(platform::File& f, std::uint64_t fileBytes, audioTagInfo_t& tags, ErrorCode& code);
  // Output bytes of one chunk of source data, from a temporary stream.
  bool destinationSize(std::uint32_t chunk, std::uint32_t& size);
  // The trimmed-track seek: frame-exact file position, samples to drop after it.
  bool seekTrimmed(std::uint64_t& position, double ratio);
  // Byte offset in the data of the frame with this index, walking frame
  // headers the way the codec does; the data size when there are fewer.
  bool frameOffset(std::uint64_t index, std::uint64_t& offset);
  // Of `bytes` just decoded, the part inside the kept range; advances the
  // decoded-sample count.
  void keep(std::uint32_t bytes, std::uint32_t& from, std::uint32_t& count);
  bool trimmedEnd() const { return trim_.on && decoded_ >= trim_.end; }

  std::vector<std::uint64_t> toc;
  std::uint64_t frameCount_ = 0;
  LAMETagInfo lameTag{};
  acm::MPEGLAYER3WAVEFORMAT sourceFormat{};
  acm::WAVEFORMATEX destFormat{};
  std::uint16_t destBits = 16;
  Trim trim_;
  std::uint32_t samplesPerFrame_ = 1152;  // 576 for MPEG-2 and 2.5
  // Read side: the decoded-stream sample the next output starts at, and the
  // first sample to deliver.
  std::uint64_t decoded_ = 0;
  std::uint64_t keepFrom_ = 0;
};
