// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/TrackIdSequence.h"

#include "platform/random/RandomId.h"

TrackIdSequence::TrackIdSequence() : base_(platform::newTrackId()) {}

TrackId TrackIdSequence::next() {
  TrackId id = base_;
  // Added with carry over bytes 10..15, so every count up to 2^48 gives a
  // different id.
  std::uint64_t carry = count_++;
  for (int i = 15; i >= 10 && carry != 0; --i) {
    carry += id.bytes[i];
    id.bytes[i] = static_cast<unsigned char>(carry & 0xFF);
    carry >>= 8;
  }
  return id;
}
