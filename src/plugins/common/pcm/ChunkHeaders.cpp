// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/common/pcm/ChunkHeaders.h"

#include <algorithm>
#include <cstring>

#include "platform/file/File.h"

namespace chunks {

// Serves from a cached window of up to kWindow bytes; a miss reads a fresh window starting at
// position, cut at the end of the file, and counts one file read. The first test keeps the size
// arithmetic from wrapping. A failed read clears the window, so nothing stale is served.
bool HeaderReader::read(std::uint64_t position, std::uint8_t* dest, std::size_t n) {
  if (n > kWindow || position > size_ || size_ - position < n) return false;
  const bool inWindow = position >= windowStart_ && position - windowStart_ + n <= window_.size();
  if (!inWindow) {
    window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_ - position)));
    ++reads_;
    if (!file_.seek(position) || file_.read(window_.data(), window_.size()) != window_.size()) {
      window_.clear();
      return false;
    }
    windowStart_ = position;
  }
  std::memcpy(dest, window_.data() + (position - windowStart_), n);
  return true;
}

}  // namespace chunks
