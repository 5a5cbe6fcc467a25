// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>

#include "platform/audio/AsioTypes.h"

// How the host's per-channel device buffers become the interleaved frames a
// card takes. Pure functions: no ALSA state, no allocation, safe on the
// writer thread.
namespace asio::alsa {

// Card-side PCM layouts, little-endian, in the order we prefer them.
//   S32:   S32_LE, host buffers Int32LSB, copied unchanged
//   S24_3: S24_3LE, host buffers Int24LSB, copied unchanged
//   S24:   S24_LE (24 bits in the low bytes of a 32-bit word), host buffers
//          Int24LSB, the top byte sign-extended. Offering such a card as
//          Int32LSB would drop the low byte of 32-bit sources; as Int24LSB the
//          host knows it is a 24-bit device and every sample passes unchanged.
//   S16:   S16_LE, host buffers Int16LSB, copied unchanged
enum class PcmLayout { S32, S24_3, S24, S16 };
inline constexpr std::array<PcmLayout, 4> kPcmPreference{PcmLayout::S32, PcmLayout::S24_3, PcmLayout::S24,
                                                         PcmLayout::S16};

ASIOSampleType asioType(PcmLayout layout);
std::size_t hostBytes(PcmLayout layout);  // one sample in a host buffer
std::size_t cardBytes(PcmLayout layout);  // one sample in a card frame

// Card-side DSD layouts in the order we prefer them. Each ALSA sample holds
// 1, 2 or 4 bytes of one channel; _BE keeps them in time order, _LE reverses
// each group.
enum class DsdLayout { U32_BE, U32_LE, U16_BE, U16_LE, U8 };
inline constexpr std::array<DsdLayout, 5> kDsdPreference{DsdLayout::U32_BE, DsdLayout::U32_LE, DsdLayout::U16_BE,
                                                         DsdLayout::U16_LE, DsdLayout::U8};
inline constexpr std::byte kDsdSilence{0x69};

std::size_t groupBytes(DsdLayout layout);  // bytes of one channel per ALSA frame
bool bigEndian(DsdLayout layout);

// The first layout in preference order the card offers.
std::optional<PcmLayout> choosePcm(const std::function<bool(PcmLayout)>& offered);
std::optional<DsdLayout> chooseDsd(const std::function<bool(DsdLayout)>& offered);

// `frames` card frames of `cardChannels` samples each into `out`. Channel c
// reads sources[c]; channels past sources.size() are written as silence.
void interleavePcm(PcmLayout layout, std::span<const std::byte* const> sources, std::size_t cardChannels,
                   std::size_t frames, std::byte* out);

// `bytesPerChannel` DSD bytes per channel (earliest sample in bit 7, a whole
// number of groups) into interleaved ALSA frames; missing channels get DSD
// silence.
void interleaveDsd(DsdLayout layout, std::span<const std::byte* const> sources, std::size_t cardChannels,
                   std::size_t bytesPerChannel, std::byte* out);

}  // namespace asio::alsa
