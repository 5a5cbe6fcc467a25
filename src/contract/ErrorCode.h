#pragma once

#include <cstdint>

// 31..24 raising component, 23..16 category, 15..8 detail, 7..0 sub-detail.
using ErrorCode = std::uint32_t;

namespace ErrorSource {
inline constexpr std::uint8_t Wave = 0x80;
inline constexpr std::uint8_t Aiff = 0x81;
inline constexpr std::uint8_t Mp3 = 0x82;
inline constexpr std::uint8_t Alac = 0x83;
inline constexpr std::uint8_t Flac = 0x84;
inline constexpr std::uint8_t Dsf = 0x85;
inline constexpr std::uint8_t Dsdiff = 0x86;
}  // namespace ErrorSource

// Codes without their source byte; a component ORs in its own source.
namespace ErrorCodes {
inline constexpr ErrorCode FileOpenFailed = 0x010100;
inline constexpr ErrorCode UnsupportedFormat = 0x020100;
inline constexpr ErrorCode InvalidHeader = 0x030100;
inline constexpr ErrorCode MissingChunk = 0x030300;
inline constexpr ErrorCode SeekFailed = 0x030600;
// Reading the audio data failed after the file was opened (I/O error, file cut short).
inline constexpr ErrorCode ReadFailed = 0x030B00;
inline constexpr ErrorCode NoCommonBuffer = 0x040100;
inline constexpr ErrorCode OutOfMemory = 0x040200;
inline constexpr ErrorCode RamAllocFailed = 0x040300;
inline constexpr ErrorCode RamLimitExceeded = 0x040400;
// Raised by the format parsers and decoders of the plug-ins.
inline constexpr ErrorCode UnsupportedBitDepth = 0x020200;
inline constexpr ErrorCode UnsupportedSampleRate = 0x020300;
inline constexpr ErrorCode InvalidChunkSize = 0x030200;
inline constexpr ErrorCode InvalidTag = 0x030400;
inline constexpr ErrorCode InvalidBox = 0x030500;
inline constexpr ErrorCode UnsupportedStreamType = 0x030700;
inline constexpr ErrorCode NoFrameFound = 0x030800;
inline constexpr ErrorCode ReservedVersion = 0x030900;
inline constexpr ErrorCode ReservedLayer = 0x030A00;
inline constexpr ErrorCode DecodeFailed = 0x060300;
}  // namespace ErrorCodes

constexpr ErrorCode makeErrorCode(std::uint8_t source, ErrorCode code) {
  return (static_cast<ErrorCode>(source) << 24) | (code & 0x00FFFFFFu);
}
constexpr std::uint8_t errorSourceOf(ErrorCode code) { return static_cast<std::uint8_t>(code >> 24); }
constexpr std::uint8_t errorCategoryOf(ErrorCode code) { return static_cast<std::uint8_t>(code >> 16); }
constexpr std::uint8_t errorDetailOf(ErrorCode code) { return static_cast<std::uint8_t>(code >> 8); }
