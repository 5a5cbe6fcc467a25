// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/alsa/AlsaLayout.h"

#include <cstring>

namespace asio::alsa {

// Both 24-bit layouts give Int24LSB because the host buffer holds 3-byte samples either way. The
// return after the switch only runs for a value outside the enum.
ASIOSampleType asioType(PcmLayout layout) {
  switch (layout) {
    case PcmLayout::S32: return ASIOSTInt32LSB;
    case PcmLayout::S24_3:
    case PcmLayout::S24: return ASIOSTInt24LSB;
    case PcmLayout::S16: return ASIOSTInt16LSB;
  }
  return ASIOSTInt32LSB;
}

std::size_t hostBytes(PcmLayout layout) {
  switch (layout) {
    case PcmLayout::S32: return 4;
    case PcmLayout::S24_3:
    case PcmLayout::S24: return 3;
    case PcmLayout::S16: return 2;
  }
  return 4;
}

// This differs from hostBytes only for S24. Its samples take 3 bytes in the host buffer but 4 in
// the card frame, so a stereo S24 frame is 6 host bytes against 8 card bytes.
std::size_t cardBytes(PcmLayout layout) {
  switch (layout) {
    case PcmLayout::S32:
    case PcmLayout::S24: return 4;
    case PcmLayout::S24_3: return 3;
    case PcmLayout::S16: return 2;
  }
  return 4;
}

std::size_t groupBytes(DsdLayout layout) {
  switch (layout) {
    case DsdLayout::U32_BE:
    case DsdLayout::U32_LE: return 4;
    case DsdLayout::U16_BE:
    case DsdLayout::U16_LE: return 2;
    case DsdLayout::U8: return 1;
  }
  return 1;
}

// U8 counts as in order because a one-byte group has nothing to reverse.
bool bigEndian(DsdLayout layout) {
  return layout == DsdLayout::U32_BE || layout == DsdLayout::U16_BE || layout == DsdLayout::U8;
}

// Returns the earliest entry of kPcmPreference that the callback accepts, or nullopt when it
// accepts none.
std::optional<PcmLayout> choosePcm(const std::function<bool(PcmLayout)>& offered) {
  for (PcmLayout layout : kPcmPreference) {
    if (offered(layout)) return layout;
  }
  return std::nullopt;
}

std::optional<DsdLayout> chooseDsd(const std::function<bool(DsdLayout)>& offered) {
  for (DsdLayout layout : kDsdPreference) {
    if (offered(layout)) return layout;
  }
  return std::nullopt;
}

namespace {

// Same width on both sides: a plain gather.
template <std::size_t Width>
void gather(std::span<const std::byte* const> sources, std::size_t cardChannels, std::size_t frames, std::byte* out) {
  // Sources beyond cardChannels are ignored, and card channels beyond the sources are zero-filled
  // below.
  const std::size_t used = sources.size() < cardChannels ? sources.size() : cardChannels;
  for (std::size_t f = 0; f < frames; ++f) {
    std::size_t c = 0;
    // Each host buffer is one channel's contiguous samples, so frame f starts at f * Width.
    for (; c < used; ++c, out += Width) std::memcpy(out, sources[c] + f * Width, Width);
    for (; c < cardChannels; ++c, out += Width) std::memset(out, 0, Width);
  }
}

void widen24(std::span<const std::byte* const> sources, std::size_t cardChannels, std::size_t frames, std::byte* out) {
  const std::size_t used = sources.size() < cardChannels ? sources.size() : cardChannels;
  for (std::size_t f = 0; f < frames; ++f) {
    std::size_t c = 0;
    for (; c < used; ++c, out += 4) {
      const std::byte* in = sources[c] + f * 3;
      std::memcpy(out, in, 3);
      // Sign-extends from bit 7 of the most significant byte, e.g. 0x800000 becomes 0xff800000 and
      // 0x7fffff becomes 0x007fffff.
      out[3] = (in[2] & std::byte{0x80}) != std::byte{0} ? std::byte{0xff} : std::byte{0};
    }
    for (; c < cardChannels; ++c, out += 4) std::memset(out, 0, 4);
  }
}

}  // namespace

void interleavePcm(PcmLayout layout, std::span<const std::byte* const> sources, std::size_t cardChannels,
                   std::size_t frames, std::byte* out) {
  switch (layout) {
    // S24_3 and S16 need no conversion, so they share the plain gather with S32.
    case PcmLayout::S32: gather<4>(sources, cardChannels, frames, out); return;
    case PcmLayout::S24_3: gather<3>(sources, cardChannels, frames, out); return;
    case PcmLayout::S24: widen24(sources, cardChannels, frames, out); return;
    case PcmLayout::S16: gather<2>(sources, cardChannels, frames, out); return;
  }
}

void interleaveDsd(DsdLayout layout, std::span<const std::byte* const> sources, std::size_t cardChannels,
                   std::size_t bytesPerChannel, std::byte* out) {
  const std::size_t group = groupBytes(layout);
  const bool inOrder = bigEndian(layout);
  const std::size_t used = sources.size() < cardChannels ? sources.size() : cardChannels;
  // Steps one group at a time, so a U32 layout with 4096 bytes per channel writes 1024 ALSA
  // frames.
  for (std::size_t g = 0; g < bytesPerChannel; g += group) {
    std::size_t c = 0;
    for (; c < used; ++c, out += group) {
      const std::byte* in = sources[c] + g;
      if (inOrder) {
        std::memcpy(out, in, group);
      } else {
        // For the _LE layouts each group's bytes are written back to front, so b0 b1 b2 b3 goes
        // out as b3 b2 b1 b0.
        for (std::size_t k = 0; k < group; ++k) out[k] = in[group - 1 - k];
      }
    }
    // Missing channels are filled with the DSD silence byte rather than zero.
    for (; c < cardChannels; ++c, out += group) std::memset(out, static_cast<int>(kDsdSilence), group);
  }
}

}  // namespace asio::alsa
