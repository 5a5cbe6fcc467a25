// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/probe/OutputWriter.h"

#include <cstring>

namespace probe {

OutputWriter::~OutputWriter() { close(); }

// Any file already open is closed first, so reopening never leaks a handle; the target is
// truncated and written as raw bytes.
bool OutputWriter::open(const std::string& path) {
  close();
  file_ = std::fopen(path.c_str(), "wb");
  return file_ != nullptr;
}

namespace {

void interleaveAny(const std::vector<std::vector<std::uint8_t>>& planes, std::size_t samples, std::size_t width,
                   std::uint8_t* dst) {
  for (std::size_t s = 0; s < samples; ++s) {
    for (const auto& plane : planes) {
      std::memcpy(dst, plane.data() + s * width, width);
      dst += width;
    }
  }
}

// Plane pointers held locally: the byte output may alias anything, so the
// compiler would otherwise reload them for every sample.
template <std::size_t Width>
void interleave(const std::vector<std::vector<std::uint8_t>>& planes, std::size_t samples, std::uint8_t* dst) {
  constexpr std::size_t kMaxPlanes = 16;
  const std::size_t channels = planes.size();
  // More than 16 planes would overflow the fixed pointer array, so the generic loop takes over.
  if (channels > kMaxPlanes) return interleaveAny(planes, samples, Width, dst);
  const std::uint8_t* src[kMaxPlanes];
  for (std::size_t c = 0; c < channels; ++c) src[c] = planes[c].data();
  // s is a byte offset inside each plane, stepping by Width; stereo 24-bit with 2 samples writes
  // L0 R0 L1 R1, 3 bytes each, 12 bytes in all.
  for (std::size_t s = 0; s < samples * Width; s += Width) {
    for (std::size_t c = 0; c < channels; ++c) {
      std::memcpy(dst, src[c] + s, Width);
      dst += Width;
    }
  }
}

}  // namespace

bool OutputWriter::write(const std::vector<std::vector<std::uint8_t>>& planes, std::size_t samples,
                         int bytesPerSample) {
  // Writing before open or after close returns false.
  if (file_ == nullptr) return false;
  // An empty block counts as success.
  if (samples == 0 || planes.empty()) return true;
  const std::size_t width = static_cast<std::size_t>(bytesPerSample);
  // The scratch buffer is a member so its capacity carries over between blocks; each plane must
  // hold at least samples * width bytes.
  interleaved_.resize(samples * width * planes.size());
  std::uint8_t* dst = interleaved_.data();
  // Widths 1 to 4 get a copy size fixed at compile time; any other width uses the generic loop.
  switch (width) {
    case 1: interleave<1>(planes, samples, dst); break;
    case 2: interleave<2>(planes, samples, dst); break;
    case 3: interleave<3>(planes, samples, dst); break;
    case 4: interleave<4>(planes, samples, dst); break;
    default: interleaveAny(planes, samples, width, dst); break;
  }
  // A short write returns false.
  return std::fwrite(interleaved_.data(), 1, interleaved_.size(), file_) == interleaved_.size();
}

bool OutputWriter::close() {
  if (file_ == nullptr) return true;
  // fclose is checked because buffered data may fail to reach the file only here; the handle is
  // cleared either way.
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

}  // namespace probe
