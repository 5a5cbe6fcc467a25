// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/BlankPattern.h"

#include "samples/DsdSilence.h"
#include "samples/PcmSpread.h"

namespace host {

void setBlankToBuffer(unsigned char** channelBuffers, int outChannels, int outBits, int frameOffset, int frameCount,
                      bool isDSD, bool dsdNative) {
  // Null buffers, a zero or negative frame count, or no channels write nothing.
  if (channelBuffers == nullptr || frameCount <= 0 || outChannels <= 0) return;
  if (isDSD && dsdNative) {
    // Native DSD counts bits per channel, so both are turned into bytes: offset 64 and count 4096
    // become byte 8 and 512 bytes.
    dsd::fillNativeSilence(channelBuffers, outChannels, outChannels, frameOffset / 8, frameCount / 8);
  } else if (isDSD) {
    dsd::fillDopSilence(channelBuffers, outChannels, outChannels, frameOffset, frameCount, outBits / 8);
  } else {
    // outBits / 8 is the sample width in bytes, e.g. 24 bits gives 3.
    samples::fillSilence(channelBuffers, outChannels, outChannels, frameOffset, frameCount, outBits / 8);
  }
}

}  // namespace host
