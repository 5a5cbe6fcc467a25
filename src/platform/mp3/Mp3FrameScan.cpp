// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mp3/Mp3FrameScan.h"

namespace acm {

namespace {

// Rows are MPEG-1, MPEG-2, MPEG-2.5; columns are the header's frequency code.
constexpr int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
// [MPEG-1 or not][layer - 1][code]
constexpr int kBitRates[2][3][15] = {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
                                     {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};

}  // namespace

bool parseFrameHeader(const std::uint8_t* p, FrameHeader& h) {
  // p must point at four readable bytes; the first 11 bits must all be set.
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const int versionBits = (p[1] >> 3) & 3;
  const int layerBits = (p[1] >> 1) & 3;
  const int rateCode = (p[2] >> 4) & 15;
  const int freqCode = (p[2] >> 2) & 3;
  // Refusing reserved versions, layers and frequencies, free format (0) and rate code 15 keeps
  // every table index in range and every length known.
  if (versionBits == 1 || layerBits == 0 || rateCode == 0 || rateCode == 15 || freqCode == 3) return false;
  h.version = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
  h.layer = 4 - layerBits;
  h.sampleRate = kRates[h.version][freqCode];
  // MPEG-2 and MPEG-2.5 share one bit-rate row.
  h.bitRate = kBitRates[h.version == 0 ? 0 : 1][h.layer - 1][rateCode];
  h.channels = ((p[3] >> 6) & 3) == 3 ? 1 : 2;
  const int padding = (p[2] >> 1) & 1;
  if (h.layer == 1) {
    h.samples = 384;
    // Layer 1 counts four-byte slots: 32 kbit/s at 32000 Hz gives (12 + padding) * 4 = 48 bytes.
    h.length = static_cast<std::size_t>((12 * h.bitRate * 1000 / h.sampleRate + padding) * 4);
  } else {
    h.samples = (h.layer == 3 && h.version != 0) ? 576 : 1152;
    // For 128 kbit/s at 44100 Hz: 144 * 128000 / 44100 = 417 bytes, or 418 with padding.
    h.length = static_cast<std::size_t>(h.samples / 8 * h.bitRate * 1000 / h.sampleRate + padding);
  }
  return true;
}

}  // namespace acm
