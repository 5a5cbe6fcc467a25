// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/AudioBase.h"

// Delivery of a DSD stream, shared by the DSF and DSDIFF plug-ins: native 1-bit
// output (frame units are DSD samples) or DoP in 16/24/32-bit containers, DSD
// silence for pause, pending seeks and the intro blank. The read bodies of the
// plug-ins fill the ring or the RAM store with the interleaved MSB-first stream;
// from the store it reaches the ring too, so delivery is the same either way.
class DsdBlockOutput : public AudioBase {
 public:
  int createBufferData(unsigned char** channelBuffers, int bytesPerPlane, int outChannels, int frameOffset,
                       int frameCount, int outBits, bool pcmOutput) override;
  int takeDopCarry(std::uint8_t* out, int capacity) override;
  void setDopCarry(const std::uint8_t* bytes, int count) override;

 protected:
  // Turns n file bytes into stream bytes in out; returns how many it wrote.
  using StreamConvert = std::size_t (*)(const std::uint8_t* data, std::size_t n, int channels, bool atEnd,
                                        std::uint8_t* out);
  // The expand-to-RAM body of a DSD file: the start rounded up to `unit` bytes
  // (with wholeUnits a trailing partial unit is left out), chunks of at most
  // chunkBytes, each through convert (none: the file bytes are the stream).
  bool loadDsdToRam(std::uint64_t unit, bool wholeUnits, std::size_t chunkBytes, StreamConvert convert);

 private:
  int deliverNative(unsigned char** buffers, int outChannels, int frameOffset, int frameCount);
  int deliverDop(unsigned char** buffers, int outChannels, int frameOffset, int frameCount, int bytesOut);
  bool silenceRequested();

  // Stream bytes read but not yet packed: less than one DoP frame, either the
  // tail of a read or half a frame handed over from the previous track.
  // Touched on the device thread only.
  std::vector<std::uint8_t> dopCarry_;
};
