// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/probe/RamBlocks.h"

#include <cstring>
#include <random>
#include <utility>

namespace probe {

RamBlocks::RamBlocks(int channels, std::size_t frames, std::size_t width, Sink sink)
    : channels_(static_cast<std::size_t>(channels)), frames_(frames), width_(width), sink_(std::move(sink)) {
  // Mono gets a second plane for the mirror the decoder writes.
  const std::size_t planes = channels == 1 ? 2 : channels_;
  const std::size_t bytes = frames_ * width_;
  fill_.assign(planes, std::vector<std::uint8_t>(bytes));
  std::mt19937 random(std::random_device{}());
  for (auto& plane : fill_) {
    for (auto& b : plane) b = static_cast<std::uint8_t>(random());
  }
  if (channels == 1) {
    // Each mirror byte is the bitwise complement of the first plane's, so a byte written into both
    // planes matches the fill in at most one.
    for (std::size_t i = 0; i < bytes; ++i) fill_[1][i] = static_cast<std::uint8_t>(~fill_[0][i]);
  }
  // Both buffers start as copies of the fill.
  planes_[0] = fill_;
  planes_[1] = fill_;
}

unsigned char** RamBlocks::prepare() {
  Planes& now = planes_[0];
  // Only the current buffer is refilled; the held one keeps its data until it is emitted.
  for (std::size_t c = 0; c < now.size(); ++c) std::memcpy(now[c].data(), fill_[c].data(), now[c].size());
  pointers_.clear();
  // Rebuilt on every call because the swap in took exchanges which vectors are current.
  for (auto& p : now) pointers_.push_back(p.data());
  return pointers_.data();
}

// Scans back from the last frame and stops at the first one that differs in any plane; with 4
// frames where the decoder wrote 3, frame 3 matches the fill and frame 2 does not, giving 3.
std::size_t RamBlocks::count(const Planes& planes) const {
  std::size_t written = frames_;
  while (written > 0) {
    const std::size_t at = (written - 1) * width_;
    bool untouched = true;
    for (std::size_t c = 0; c < planes.size() && untouched; ++c) {
      untouched = std::memcmp(planes[c].data() + at, fill_[c].data() + at, width_) == 0;
    }
    if (!untouched) break;
    --written;
  }
  return written;
}

bool RamBlocks::emit(Planes& planes, std::size_t frames) {
  if (frames == 0) return true;
  if (planes.size() == channels_) return sink_(planes, frames);
  // Mono: the mirror plane is ours, not the track's.
  std::vector<std::uint8_t> mirror = std::move(planes.back());
  planes.pop_back();
  const bool ok = sink_(planes, frames);
  planes.push_back(std::move(mirror));
  return ok;
}

bool RamBlocks::took() {
  // A call that wrote nothing leaves the held block in place and only counts the call.
  if (count(planes_[0]) == 0) {
    ++emptyCalls_;
    return true;
  }
  emptyCalls_ = 0;
  // The held block is emitted whole, because a later call wrote something.
  if (holding_ && !emit(planes_[1], frames_)) return false;
  std::swap(planes_[0], planes_[1]);
  holding_ = true;
  return true;
}

bool RamBlocks::finish() {
  if (!holding_) return true;
  holding_ = false;
  // Only the last block is cut to its counted frames.
  return emit(planes_[1], count(planes_[1]));
}

}  // namespace probe
