#include "tools/probe/OutputWriter.h"

#include <cstring>

namespace probe {

OutputWriter::~OutputWriter() { close(); }

bool OutputWriter::open(const std::string& path) {
  close();
  file_ = std::fopen(path.c_str(), "wb");
  return file_ != nullptr;
}

bool OutputWriter::write(const std::vector<std::vector<std::uint8_t>>& planes, std::size_t samples,
                         int bytesPerSample) {
  if (file_ == nullptr) return false;
  if (samples == 0 || planes.empty()) return true;
  const std::size_t width = static_cast<std::size_t>(bytesPerSample);
  const std::size_t channels = planes.size();
  interleaved_.resize(samples * width * channels);
  std::uint8_t* dst = interleaved_.data();
  for (std::size_t s = 0; s < samples; ++s) {
    for (std::size_t c = 0; c < channels; ++c) {
      std::memcpy(dst, planes[c].data() + s * width, width);
      dst += width;
    }
  }
  return std::fwrite(interleaved_.data(), 1, interleaved_.size(), file_) == interleaved_.size();
}

bool OutputWriter::close() {
  if (file_ == nullptr) return true;
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

}  // namespace probe
