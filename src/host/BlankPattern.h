// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace host {

// Silence that suits the device's current mode, written into frames
// [frameOffset, frameOffset + frameCount) of the first outChannels buffers:
// PCM zeros, native DSD 0x69 bytes (frame units are DSD samples), or DoP 0x69
// with the marker of each frame's index in the buffer.
void setBlankToBuffer(unsigned char** channelBuffers, int outChannels, int outBits, int frameOffset, int frameCount,
                      bool isDSD, bool dsdNative);

}  // namespace host
