#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/AudioBase.h"

// Delivery of a DSD stream, shared by the DSF and DSDIFF plug-ins: native 1-bit
// output (frame units are DSD samples) or DoP in 16/24/32-bit containers, DSD
// silence for pause, pending seeks and the intro blank. The read bodies of the
// plug-ins fill the ring or the RAM store with the interleaved MSB-first stream.
class DsdBlockOutput : public AudioBase {
 public:
  int createBufferData(unsigned char** channelBuffers, int bytesPerPlane, int outChannels, int frameOffset,
                       int frameCount, int outBits, bool pcmOutput) override;
  bool createBufferDataUseRAM(unsigned char** channelBuffers, int bytesPerPlane, int outChannels, int frameCount,
                              int outBits, bool pcmOutput) override;

 protected:
  // Prepares the RAM store for `bytes` of stream: two bytes per channel per
  // delivered frame, so its seconds follow the DSD rate. Sends the error and
  // RamLoadStopped itself; false when the load cannot go on.
  bool allocateRamStream(std::uint64_t bytes);
  // Appends produced stream bytes to the store and reports progress.
  // `done` counts file bytes, the unit of the progress maximum.
  bool appendRamStream(const std::uint8_t* data, std::size_t n, std::uint64_t done, std::uint64_t start);
  std::uint64_t secondsAt(std::uint64_t bytes) const;

 private:
  int deliverNative(unsigned char** buffers, int outChannels, int frameOffset, int frameCount);
  int deliverDop(unsigned char** buffers, int outChannels, int frameOffset, int frameCount, int bytesOut);
  bool silenceRequested();
  void sendPosition(std::uint64_t seconds);
  std::uint8_t* scratch(std::size_t bytes);

  std::vector<std::uint8_t> scratch_;
};
