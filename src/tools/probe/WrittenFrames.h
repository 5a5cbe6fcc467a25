#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace probe {

// The expand-to-RAM delivery says only true or false and always writes from
// the start of the buffers. Each call gets a random fill first; the frames at
// the end that still hold it were not written. (A frame of real data equal to
// the fill in every byte of every channel would be taken as unwritten; the
// fill is random per run, so this is vanishingly rare.)
class WrittenFrames {
 public:
  WrittenFrames(std::size_t channels, std::size_t bytesPerPlane);
  void prefill(std::vector<std::vector<std::uint8_t>>& planes) const;
  // Frames of `width` bytes written from the start, out of `units`.
  std::size_t count(const std::vector<std::vector<std::uint8_t>>& planes, std::size_t units, std::size_t width) const;

 private:
  std::vector<std::vector<std::uint8_t>> fill_;
};

}  // namespace probe
