/*
 * Streams one contiguous run of PCM or float samples from the file into the ring shared with
 * delivery. streamFrames places the file from the start fraction, then loops: it checks the read
 * state and any pending seek, reads a frame-aligned chunk through readChunk, and writes that chunk
 * to the ring. readChunk turns each stored layout into little-endian integers, so the ring holds
 * only one format.
 */
#include "plugins/wave/PcmFileSource.h"

#include <algorithm>

#include "framework/PluginMemObjContainer.h"
#include "plugins/wave/PcmSamples.h"

std::size_t PcmFileSource::chunkBytes() const {
  const std::size_t frame = info.blockAlign != 0 ? info.blockAlign : 1;
  // Rounds the work buffer down to whole frames: a 1000-byte buffer with 6-byte frames would give
  // 996. A frame larger than the buffer yields 0, which falls back to the full buffer.
  const std::size_t chunk = PluginMemObjContainer::kWorkBufferBytes / frame * frame;
  return chunk != 0 ? chunk : PluginMemObjContainer::kWorkBufferBytes;
}

std::size_t PcmFileSource::readChunk(std::uint8_t* dest, std::size_t n) {
  switch (layout) {
    case SampleLayout::IntLittle: return file.read(dest, n);
    case SampleLayout::IntBig: {
      const std::size_t got = file.read(dest, n);
      pcm::swapSamples(dest, got, info.bitsPerSample / 8u);
      return got;
    }
    case SampleLayout::FloatLittle:
    case SampleLayout::FloatBig: {
      // The raw buffer holds the file bytes, the work buffer the integers.
      std::uint8_t* raw = dest == rawBuffer ? workBuffer : rawBuffer;
      const std::size_t got = file.read(raw, n);
      if (layout == SampleLayout::FloatBig) pcm::swapSamples(raw, got, 4);
      pcm::floatsToInt32(raw, got, dest);
      return got;
    }
  }
  return 0;
}

bool PcmFileSource::streamFrames(std::uint64_t startAlignment, std::uint64_t seekAlignment) {
  if (!beginRead()) return false;
  // pos counts from the start of the data region; dataOffset is added only for the file seek.
  std::uint64_t pos = dataPositionFor(startFraction.load(), startAlignment);
  startOffsetBytes.store(pos);
  if (!file.seek(dataOffset + pos)) {
    reportError(ErrorCodes::SeekFailed);
    return false;
  }
  const std::size_t maxChunk = chunkBytes();
  for (;;) {
    const int state = readState();
    // State 2 ends the stream; state 1 skips this pass without reading or seeking.
    if (state == 2) break;
    if (state == 1) continue;
    std::uint64_t newPos = 0;
    // A pending seek replaces pos before the next read, so the following chunk comes from the new
    // place.
    if (seekProcessing(newPos, seekAlignment)) {
      pos = newPos;
      startOffsetBytes.store(newPos);
    }
    if (pos < dataSize) {
      const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(dataSize - pos, maxChunk));
      // A short read ends the track: delivery drains what came before it.
      if (readChunk(workBuffer, chunk) != chunk) break;
      if (ring->waitForSpace(static_cast<std::uint32_t>(chunk)) == 1) break;
      ring->write(workBuffer, static_cast<std::uint32_t>(chunk));
      pos += chunk;
    } else {
      // At the end of the data the ring is marked and reading suspended, but the loop keeps
      // running, so it exits only through readState or a failed read.
      ring->markEnd();
      setReadingSuspended(true);
    }
  }
  // Marks the end on every way out, including a short read or a failed wait.
  ring->markEnd();
  return true;
}
