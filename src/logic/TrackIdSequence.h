// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "contract/TrackId.h"

// Ids for a batch of new entries: one random draw, then a count in the low
// six bytes. A 100,000-line playlist costs one system call instead of one per
// line; ids of one batch never repeat, and batches differ by their draw.
class TrackIdSequence {
 public:
  TrackIdSequence();
  TrackId next();

 private:
  TrackId base_;
  std::uint64_t count_ = 0;
};
