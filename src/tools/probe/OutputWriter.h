// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace probe {

// Interleaves per-channel buffers into a file: sample by sample of
// bytesPerSample bytes, channel after channel (1 byte for native DSD).
class OutputWriter {
 public:
  OutputWriter() = default;
  ~OutputWriter();
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  bool open(const std::string& path);
  bool write(const std::vector<std::vector<std::uint8_t>>& planes, std::size_t samples, int bytesPerSample);
  bool close();

 private:
  std::FILE* file_ = nullptr;
  std::vector<std::uint8_t> interleaved_;
};

}  // namespace probe
