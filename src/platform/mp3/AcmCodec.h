// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// An MP3-to-PCM stream codec with the calls and results of the platform's
// audio compression manager: suggest a destination format, open a stream,
// ask its output size, then prepare/convert/unprepare a header per call and
// read back the source bytes used and PCM bytes produced. It converts whole
// MPEG audio frames only (a partial frame at the end of the source is left
// unused for the next call), trims nothing for gapless playback, and never
// parses tags: the caller hands it frame data.
namespace acm {

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr std::uint16_t WAVE_FORMAT_MPEGLAYER3 = 85;

inline constexpr std::uint32_t ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
inline constexpr std::uint32_t ACM_STREAMSIZEF_SOURCE = 0x00000000;
inline constexpr std::uint32_t ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
inline constexpr std::uint32_t ACM_STREAMCONVERTF_START = 0x00000010;

// Results: 0 is success.
inline constexpr int kOk = 0;
inline constexpr int kInvalidHandle = 5;
inline constexpr int kNoMemory = 7;
inline constexpr int kInvalidFlag = 10;
inline constexpr int kInvalidParam = 11;
inline constexpr int kNotPossible = 512;
inline constexpr int kUnprepared = 514;

struct WAVEFORMATEX {
  std::uint16_t formatTag;
  std::uint16_t channels;
  std::uint32_t samplesPerSec;
  std::uint32_t avgBytesPerSec;
  std::uint16_t blockAlign;
  std::uint16_t bitsPerSample;
  std::uint16_t extraSize;
};

// The source format of an MPEG Layer-3 stream: the common part, then 12 bytes.
struct MPEGLAYER3WAVEFORMAT {
  WAVEFORMATEX format;
  std::uint16_t id;
  std::uint32_t flags;
  std::uint16_t blockSize;
  std::uint16_t framesPerBlock;
  std::uint16_t codecDelay;
};

struct ACMSTREAMHEADER {
  std::uint32_t structSize;
  std::uint32_t status;  // non-zero while prepared
  const std::uint8_t* source;
  std::uint32_t sourceLength;
  std::uint32_t sourceLengthUsed;
  std::uint8_t* dest;
  std::uint32_t destLength;
  std::uint32_t destLengthUsed;
};

class Stream;
using HACMSTREAM = Stream*;

// driver and filter must be null (the one built-in codec); callbacks unused.
int acmFormatSuggest(void* driver, const WAVEFORMATEX* source, WAVEFORMATEX* dest, std::uint32_t destSize,
                     std::uint32_t flags);
int acmStreamOpen(HACMSTREAM* handle, void* driver, const WAVEFORMATEX* source, const WAVEFORMATEX* dest, void* filter,
                  std::uintptr_t callback, std::uintptr_t instance, std::uint32_t flags);
int acmStreamSize(HACMSTREAM handle, std::uint32_t input, std::uint32_t* output, std::uint32_t flags);
int acmStreamPrepareHeader(HACMSTREAM handle, ACMSTREAMHEADER* header, std::uint32_t flags);
int acmStreamConvert(HACMSTREAM handle, ACMSTREAMHEADER* header, std::uint32_t flags);
int acmStreamUnprepareHeader(HACMSTREAM handle, ACMSTREAMHEADER* header, std::uint32_t flags);
int acmStreamClose(HACMSTREAM handle, std::uint32_t flags);

}  // namespace acm
