// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// 31..24 raising component, 23..16 category, 15..8 detail, 7..0 sub-detail.
using ErrorCode = std::uint32_t;

namespace ErrorSource {
inline constexpr std::uint8_t OutputEngine = 0x01;
inline constexpr std::uint8_t Wave = 0x80;
inline constexpr std::uint8_t Aiff = 0x81;
inline constexpr std::uint8_t Mp3 = 0x82;
inline constexpr std::uint8_t Alac = 0x83;
inline constexpr std::uint8_t Flac = 0x84;
inline constexpr std::uint8_t Dsf = 0x85;
inline constexpr std::uint8_t Dsdiff = 0x86;
inline constexpr std::uint8_t CdSource = 0x88;
inline constexpr std::uint8_t Av = 0x89;
}  // namespace ErrorSource

// Codes without their source byte; a component ORs in its own source. The
// same number can mean different things from different sources, so each
// source below has its own names.

// The decoder plug-ins and their framework.
namespace ErrorCodes {
inline constexpr ErrorCode FileOpenFailed = 0x010100;
inline constexpr ErrorCode UnsupportedFormat = 0x020100;
inline constexpr ErrorCode InvalidHeader = 0x030100;
inline constexpr ErrorCode MissingChunk = 0x030300;
inline constexpr ErrorCode SeekFailed = 0x030600;
// Reading the audio data failed after the file was opened (I/O error, file cut short).
inline constexpr ErrorCode ReadFailed = 0x030B00;
// A track's frame range (a playlist's or a cue sheet's) ends past the file's last frame.
inline constexpr ErrorCode RangeOutsideFile = 0x030C00;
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

// The output engine's commands (source OutputEngine).
namespace EngineErrors {
inline constexpr ErrorCode CdDriveFailed = 0x030600;  // drive not opened or track not selected
inline constexpr ErrorCode CdSourceNotCreated = 0x040100;
inline constexpr ErrorCode DecoderHostNotLoaded = 0x050100;
inline constexpr ErrorCode DecoderHostNoFactory = 0x050200;
inline constexpr ErrorCode DecoderHostNotCreated = 0x050300;
// Also prepareCD when the CD source cannot initialise.
inline constexpr ErrorCode NotInitialised = 0x070100;
inline constexpr ErrorCode NothingPrepared = 0x070200;        // pause
inline constexpr ErrorCode StreamInfoUnreadable = 0x070200;   // play
inline constexpr ErrorCode Over24BitsWithout384k = 0x070300;  // play: above 24 bits
inline constexpr ErrorCode DeviceCloseFailed = 0x070300;      // stop
// Playing: the source delivered nothing for seconds (its disk or share went
// away); playback stops.
inline constexpr ErrorCode SourceStalled = 0x070400;
}  // namespace EngineErrors

// The device host opening a driver (source OutputEngine); the engine passes
// them on unchanged.
namespace DeviceErrors {
inline constexpr ErrorCode SampleWidthTooSmall = 0x020200;  // opened, but narrower than the source
inline constexpr ErrorCode Dsd128RateRefused = 0x020400;    // 5.6448 MHz
inline constexpr ErrorCode Dsd256RateRefused = 0x020500;    // 11.2896 MHz
inline constexpr ErrorCode BufferTableAllocFailed = 0x040100;
inline constexpr ErrorCode DriverNotLoaded = 0x070300;
inline constexpr ErrorCode DriverInitFailed = 0x070301;
inline constexpr ErrorCode ChannelsUnreadable = 0x070302;
inline constexpr ErrorCode SampleRateRefused = 0x070303;
inline constexpr ErrorCode SampleRateNotSet = 0x070304;
inline constexpr ErrorCode BufferSizeUnreadable = 0x070305;
inline constexpr ErrorCode ChannelInfoUnreadable = 0x070306;
inline constexpr ErrorCode SampleTypeUnsupported = 0x070307;
// The two that mean the device is missing rather than unwilling.
inline constexpr ErrorCode DeviceNotPresent = 0x080200;
inline constexpr ErrorCode BuffersNotCreated = 0x080400;
// The open device went away: the card was taken by another program or vanished.
inline constexpr ErrorCode DeviceLost = 0x080300;
// The file has more channels than the device has outputs (mono excepted).
inline constexpr ErrorCode FewerOutputsThanChannels = 0x020900;
// DSD would go out as DoP, which the user has not said this device decodes.
inline constexpr ErrorCode DopNotConfirmed = 0x020A00;
}  // namespace DeviceErrors

// The audio CD source (source CdSource). A refused RAM reservation is sent
// with the store's own code (ErrorCodes).
namespace CdErrors {
inline constexpr ErrorCode StartNotComputable = 0x010300;
inline constexpr ErrorCode NotPcmDevice = 0x020100;  // not 16-, 24- or 32-bit PCM
inline constexpr ErrorCode ReadBufferFailed = 0x040200;
inline constexpr ErrorCode RamWriteFailed = 0x040300;
// Sectors stayed unreadable after the retries: silence in their place, playback
// goes on. The event's value is the milliseconds replaced.
inline constexpr ErrorCode SectorUnreadable = 0x060500;
// A second of the disc in a row could not be read: the track ends there.
inline constexpr ErrorCode TrackUnreadable = 0x060600;
}  // namespace CdErrors

// Whole codes, source byte included, that the player logic reports itself.
namespace PlayerErrors {
inline constexpr ErrorCode OpenPlaylistFailed = 0x01010100;
inline constexpr ErrorCode SavePlaylistFailed = 0x01010200;
inline constexpr ErrorCode SaveSettingsFailed = 0x01010201;  // the window's config.ini
// A cue sheet track left out, shown as a file that cannot be opened; the
// text in place of the file names the sheet, its line and why.
inline constexpr ErrorCode CueTrackRefused = 0x01010101;
inline constexpr ErrorCode NotPlayable = 0x01020100;  // no or an unsupported extension
inline constexpr ErrorCode NoDevice = 0x00080100;     // play refused: configured device not connected
inline constexpr ErrorCode DeviceGone = 0x00080300;   // configured device vanished while playing
inline constexpr ErrorCode NoFileAdded = 0x00010300;  // the window added files and none exists
}  // namespace PlayerErrors

// The general decoder over libavformat and libavcodec (source Av).
namespace AvErrors {
inline constexpr ErrorCode NotAudio = 0x030700;        // not recognised, or not an audio-only file
inline constexpr ErrorCode CodecFailed = 0x020100;     // recognised, but its codec or layout cannot be decoded
inline constexpr ErrorCode LibraryMissing = 0x050100;  // libavformat/libavcodec could not be loaded
inline constexpr ErrorCode DecodeFailed = 0x060300;
inline constexpr ErrorCode DamagedPacket = 0x060400;  // skipped; playback goes on
}  // namespace AvErrors

constexpr ErrorCode makeErrorCode(std::uint8_t source, ErrorCode code) {
  return (static_cast<ErrorCode>(source) << 24) | (code & 0x00FFFFFFu);
}
constexpr std::uint8_t errorSourceOf(ErrorCode code) { return static_cast<std::uint8_t>(code >> 24); }
constexpr std::uint8_t errorCategoryOf(ErrorCode code) { return static_cast<std::uint8_t>(code >> 16); }
constexpr std::uint8_t errorDetailOf(ErrorCode code) { return static_cast<std::uint8_t>(code >> 8); }
// Category and detail in place, source and sub-detail cleared.
constexpr ErrorCode errorKindOf(ErrorCode code) { return code & 0x00FFFF00u; }
