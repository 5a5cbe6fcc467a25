// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace probe {

// The expand-to-RAM delivery says only true or false, so the frames a call
// wrote are found by a random fill: the frames at the end still holding it
// were not written. That guess is only needed for the last block of data:
// the decoder cuts a block short only when the data runs out, so a block
// followed by a call that wrote something was whole. Blocks are therefore
// held back one call. A mono track gets a second plane with the opposite fill
// (the decoder mirrors mono into it), so no written byte can match both and
// the count is exact; with more channels a last frame would have to match the
// fill in every byte of every channel to be miscounted.
class RamBlocks {
 public:
  using Planes = std::vector<std::vector<std::uint8_t>>;
  // Receives the first `channels` planes and how many frames of them to keep.
  using Sink = std::function<bool(const Planes&, std::size_t frames)>;

  RamBlocks(int channels, std::size_t frames, std::size_t width, Sink sink);

  // Fills the planes for the next call; pass outChannels() of them.
  unsigned char** prepare();
  int outChannels() const { return static_cast<int>(planes_[0].size()); }
  // After a call that did not end the track. False when the sink failed.
  bool took();
  // The track ended: the held block was the last.
  bool finish();
  // Calls in a row that wrote nothing.
  int emptyCalls() const { return emptyCalls_; }

 private:
  std::size_t count(const Planes& planes) const;
  bool emit(Planes& planes, std::size_t frames);

  const std::size_t channels_;
  const std::size_t frames_;
  const std::size_t width_;
  Sink sink_;
  Planes fill_;
  Planes planes_[2];  // the call being made, and the one held back
  std::vector<unsigned char*> pointers_;
  bool holding_ = false;
  int emptyCalls_ = 0;
};

}  // namespace probe
