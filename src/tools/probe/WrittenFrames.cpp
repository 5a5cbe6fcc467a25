/*
 * Counts how many frames a decoder call wrote into preallocated planes. The constructor draws one
 * random fill per plane, prefill copies it into the buffers before each call, and count walks back
 * from the end to the last frame that differs from the fill. One object serves every call, so its
 * fill must be at least as long as what count inspects.
 */
#include "tools/probe/WrittenFrames.h"

#include <cstring>

namespace probe {

WrittenFrames::WrittenFrames(std::size_t channels, std::size_t bytesPerPlane)
    : fill_(channels, std::vector<std::uint8_t>(bytesPerPlane)) {
  std::mt19937 random(std::random_device{}());
  for (auto& plane : fill_) {
    for (auto& b : plane) b = static_cast<std::uint8_t>(random());
  }
}

void WrittenFrames::prefill(std::vector<std::vector<std::uint8_t>>& planes) const {
  // Only the planes and bytes that both sides have are filled; extra planes, or bytes past the
  // shorter length, keep whatever they held before.
  for (std::size_t c = 0; c < planes.size() && c < fill_.size(); ++c) {
    std::memcpy(planes[c].data(), fill_[c].data(), std::min(planes[c].size(), fill_[c].size()));
  }
}

std::size_t WrittenFrames::count(const std::vector<std::vector<std::uint8_t>>& planes, std::size_t units,
                                 std::size_t width) const {
  // Precondition: units * width must not exceed the length of any plane or fill plane, since
  // memcmp reads there unchecked.
  std::size_t written = units;
  while (written > 0) {
    const std::size_t at = (written - 1) * width;
    bool untouched = true;
    for (std::size_t c = 0; c < planes.size() && untouched; ++c) {
      untouched = std::memcmp(planes[c].data() + at, fill_[c].data() + at, width) == 0;
    }
    if (!untouched) break;
    --written;
  }
  return written;
}

}  // namespace probe
